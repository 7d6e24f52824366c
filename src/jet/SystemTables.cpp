/*
 * Builds the definitions of the four system tables, plus the rows that describe catalog objects
 * and their access entries. systemTableDefs lays out each TableSpec with layoutTable. It then sets
 * the system flag on every column, the owner flag on the Owner and SID columns, and a fixed flag
 * byte on each real index. catalogRow turns a CatalogObject into an MSysObjects row, and
 * accessRows gives it one MSysACEs row per built-in SID. Both fill rows by the column enums, so
 * those enums must match the column order declared here.
 */
#include "jet/SystemTables.h"

namespace jet {

namespace {

constexpr uint8_t kSystemColumnFlag = 0x10; // on every system-table column; meaning unknown
constexpr uint8_t kOwnerColumnFlag = 0x20;  // on the owner/SID columns only
constexpr uint32_t kFullAccess = 1048575;
constexpr uint16_t kSystemBinaryLength = 510; // as Access declares its binary system columns

ColumnSpec col(const char16_t* name, ColumnType type, uint16_t size = 0)
{
    return ColumnSpec{name, type, size, false, false};
}

// Every index column is ascending. Columns are positions in the table's column list: {1, 2} on
// MSysObjects means ParentId, then Name.
IndexSpec idx(const char16_t* name, std::vector<size_t> columns, bool unique, bool primary)
{
    IndexSpec s{name, {}, unique, primary};
    for (size_t c : columns)
        s.columns.push_back({c, true});
    return s;
}

// realIndexFlags go to the laid-out real indexes by position, and ownerColumns are column
// positions; nothing here checks that either is in range.
TableDef systemTable(const TableSpec& table, std::vector<uint8_t> realIndexFlags,
                     std::initializer_list<int> ownerColumns = {})
{
    TableDef t = layoutTable(table, true);
    for (Column& c : t.columns)
        c.flags |= kSystemColumnFlag;
    for (int c : ownerColumns)
        t.columns[c].flags |= kOwnerColumnFlag;
    for (size_t i = 0; i < realIndexFlags.size(); ++i)
        t.realIndexes[i].flags = realIndexFlags[i];
    return t;
}

// The built-in SIDs: the Admin user, the Admins group and the Users group.
const std::vector<Bytes>& builtInSids()
{
    // Built once and shared; this order is the order of the MSysACEs rows that accessRows emits.
    static const std::vector<Bytes> sids = {{0xA6, 0x33}, {0xA7, 0x33}, {0xA7, 0x36}};
    return sids;
}

} // namespace

std::vector<TableDef> systemTableDefs()
{
    using T = ColumnType;
    TableSpec objects{u"MSysObjects",
                      {col(u"Id", T::Long), col(u"ParentId", T::Long), col(u"Name", T::Text, 255),
                       col(u"Type", T::Integer), col(u"DateCreate", T::DateTime), col(u"DateUpdate", T::DateTime),
                       col(u"Owner", T::Binary, kSystemBinaryLength), col(u"Flags", T::Long), col(u"Database", T::Memo),
                       col(u"Connect", T::Memo), col(u"ForeignName", T::Text, 255),
                       col(u"RmtInfoShort", T::Binary, kSystemBinaryLength), col(u"RmtInfoLong", T::Ole), col(u"Lv", T::Ole),
                       col(u"LvProp", T::Ole), col(u"LvModule", T::Ole), col(u"LvExtra", T::Ole)},
                      {idx(u"ParentIdName", {1, 2}, true, false), idx(u"Id", {0}, true, true)}};
    TableSpec aces{u"MSysACEs",
                   {col(u"ObjectId", T::Long), col(u"SID", T::Binary, kSystemBinaryLength), col(u"ACM", T::Long),
                    col(u"FInheritable", T::Boolean)},
                   {idx(u"ObjectId", {0}, false, false)}};
    TableSpec queries{u"MSysQueries",
                      {col(u"ObjectId", T::Long), col(u"Attribute", T::Byte), col(u"Order", T::Binary, kSystemBinaryLength),
                       col(u"Name1", T::Text, 255), col(u"Name2", T::Text, 255), col(u"Expression", T::Memo),
                       col(u"Flag", T::Integer), col(u"LvExtra", T::Long)},
                      {idx(u"ObjectIdAttribute", {0, 1, 2}, true, true)}};
    TableSpec relationships{u"MSysRelationships",
                            {col(u"szRelationship", T::Text, 255), col(u"grbit", T::Long), col(u"ccolumn", T::Long),
                             col(u"icolumn", T::Long), col(u"szObject", T::Text, 255), col(u"szColumn", T::Text, 255),
                             col(u"szReferencedObject", T::Text, 255), col(u"szReferencedColumn", T::Text, 255)},
                            {idx(u"szRelationship", {0}, false, false), idx(u"szObject", {4}, false, false),
                             idx(u"szReferencedObject", {6}, false, false)}};
    // CatalogOwner (6) is the Owner column of MSysObjects and AceSid (1) the SID column of
    // MSysACEs, so the owner flag lands on exactly those. The flag lists give one byte per
    // declared index: two for MSysObjects and three for MSysRelationships.
    return {systemTable(objects, {0x81, 0x81}, {CatalogOwner}), systemTable(aces, {0x88}, {AceSid}),
            systemTable(queries, {0x81}), systemTable(relationships, {0x82, 0x82, 0x82})};
}

std::vector<CatalogObject> builtInObjects()
{
    // The three containers sit directly under kDatabaseParentId; MSysDb sits inside the Databases
    // container. All four carry kSystemObjectFlag and have empty properties.
    return {{kTablesId, kDatabaseParentId, u"Tables", ObjectContainer, kSystemObjectFlag, {}},
            {kDatabasesId, kDatabaseParentId, u"Databases", ObjectContainer, kSystemObjectFlag, {}},
            {kRelationshipsId, kDatabaseParentId, u"Relationships", ObjectContainer, kSystemObjectFlag, {}},
            {kMSysDbId, kDatabasesId, u"MSysDb", ObjectDatabase, kSystemObjectFlag, {}}};
}

std::vector<Value> catalogRow(const CatalogObject& o, double created)
{
    // Columns not set below keep their default-constructed value.
    std::vector<Value> row(CatalogColumnCount);
    row[CatalogId] = int32_t(o.id);
    row[CatalogParentId] = int32_t(o.parentId);
    row[CatalogName] = o.name;
    row[CatalogType] = int16_t(o.type);
    row[CatalogDateCreate] = DateTime{created};
    row[CatalogDateUpdate] = DateTime{created};
    // The engine owns its own objects; the Admin user owns the rest.
    row[CatalogOwner] = (o.flags & kSystemObjectFlag) && o.type != ObjectDatabase ? Bytes{0xA7, 0x31} : Bytes{0xA6, 0x33};
    row[CatalogFlags] = int32_t(o.flags);
    // Empty properties leave LvProp unset, which the header defines as NULL.
    if (!o.properties.empty())
        row[CatalogLvProp] = o.properties;
    return row;
}

std::vector<std::vector<Value>> accessRows(const CatalogObject& o)
{
    std::vector<std::vector<Value>> rows;
    for (const Bytes& sid : builtInSids()) {
        std::vector<Value> row(AceColumnCount);
        row[AceObjectId] = int32_t(o.id);
        row[AceSid] = sid;
        row[AceAcm] = int32_t(kFullAccess);
        // All three rows grant the same kFullAccess mask; only container entries are inheritable.
        row[AceInheritable] = o.type == ObjectContainer;
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace jet
