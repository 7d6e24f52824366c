#pragma once
// The four system tables every Jet 4 file has, and the catalog objects that go with
// them, as the Jet engine itself creates them (column numbers, flags and indexes as in
// Access-made files).
#include "jet/FileCreator.h"

#include <cstdint>

namespace jet {

inline constexpr uint32_t kDatabaseParentId = 0x0F000000;
inline constexpr uint32_t kTablesId = 0x0F000001;
inline constexpr uint32_t kDatabasesId = 0x0F000002;
inline constexpr uint32_t kRelationshipsId = 0x0F000003;
inline constexpr uint32_t kMSysDbId = 0x10000000;
inline constexpr uint32_t kSystemObjectFlag = 0x80000000;

enum ObjectType : int16_t { ObjectTable = 1, ObjectDatabase = 2, ObjectContainer = 3 };

// MSysObjects (TDEF page 2), MSysACEs, MSysQueries, MSysRelationships, in page order,
// with their definitions laid out (no pages assigned yet).
std::vector<TableDef> systemTableDefs();

// Column positions in MSysObjects / MSysACEs rows (= column numbers).
enum CatalogColumn {
    CatalogId, CatalogParentId, CatalogName, CatalogType, CatalogDateCreate, CatalogDateUpdate,
    CatalogOwner, CatalogFlags, CatalogLvProp = 14, CatalogColumnCount = 17
};
enum AceColumn { AceObjectId, AceSid, AceAcm, AceInheritable, AceColumnCount };

struct CatalogObject {
    uint32_t id = 0;
    uint32_t parentId = 0;
    std::u16string name;
    ObjectType type = ObjectTable;
    uint32_t flags = 0;
    Bytes properties; // LvProp; empty = NULL
};

// The containers and the database object.
std::vector<CatalogObject> builtInObjects();

// The MSysObjects row of an object, and its MSysACEs rows.
std::vector<Value> catalogRow(const CatalogObject& object, double created);
std::vector<std::vector<Value>> accessRows(const CatalogObject& object);

} // namespace jet
