#pragma once
// The engine's front door: open a Jet 3/4 file, list its tables, read definitions
// and rows. Every call returns a Result (never throws). Each call that reads is one
// operation on the file (PageFile.h): it sees every write committed before it began, by
// any connection or process, and none half done. The catalog (table names and their TDEF
// pages) is taken at open, and again when a file renamed over the path is met.
//
// Text is UTF-16 (std::u16string) throughout; Text.h converts to and from UTF-8.
#include "jet/FileLimits.h"
#include "jet/Result.h"
#include "jet/TableDef.h"
#include "jet/TableScan.h"
#include "jet/Value.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace jet {

class PageFile;

struct CatalogEntry {
    std::u16string name;
    uint32_t id = 0;       // for tables: id & 0x00FFFFFF is the TDEF page
    int16_t type = 0;      // 1 = local table
    uint32_t flags = 0;    // 0x80000000 / 0x00000002: system object
    bool isTable() const { return type == 1; }
    bool isSystem() const { return flags & 0x80000002u; }
    uint32_t tdefPage() const { return id & 0x00FFFFFFu; }
};

struct DatabaseInfo {
    Version version = Version::Jet4;
    uint32_t pageSize = 0;
    uint32_t pageCount = 0;
    bool hasPassword = false;
    bool encoded = false;      // db_key != 0
    uint16_t codePage = 0;
    uint32_t sortOrder = 0;    // default text sort order (LCID; 1033 = General)
    uint8_t sortVersion = 0;
    double created = 0;        // OLE date (Jet 4)
};

class Database {
public:
    // Opens `path`. A file with a database password opens only with that password
    // (case-sensitive); a file without one opens whatever password is given. Jet 3
    // files open too, for reading only (readOnly() is then true).
    static Result<Database> open(const std::filesystem::path& path, const std::u16string& password);

    // The same over the bytes of a database held in memory.
    static Result<Database> openBytes(std::vector<uint8_t> bytes, const std::u16string& password);

    // Reads only the header: format, size, whether a password is set. Needs no password.
    static Result<DatabaseInfo> inspect(const std::filesystem::path& path);

    Database(Database&&) noexcept;
    Database& operator=(Database&&) noexcept;
    ~Database();

    const DatabaseInfo& info() const { return info_; }
    bool readOnly() const { return info_.version == Version::Jet3; }
    const std::filesystem::path& path() const { return path_; }

    // Every catalog object (MSysObjects rows), in catalog order.
    const std::vector<CatalogEntry>& catalog() const { return catalog_; }
    // Names of local tables in catalog order; system tables only when asked for.
    std::vector<std::u16string> tableNames(bool includeSystem = false) const;

    // The definition of a local table, by name (ASCII case-insensitive), read afresh.
    Result<TableDef> table(std::u16string_view name) const;

    // Calls `onRow` for every live row in table order (data pages in ascending page
    // order, slots in order; a moved row is met where its bytes are, as mdb-export
    // lists it). Return false from onRow to stop early. Gives the number of rows seen.
    Result<uint64_t> scanRows(const TableDef& table, const std::function<bool(const Row&)>& onRow) const;
    // All rows at once.
    Result<std::vector<Row>> readRows(const TableDef& table) const;
    // Where each row is, in table order, without its values (Row::values empty).
    Result<std::vector<Row>> locateRows(const TableDef& table) const;
    // One row by its home slot (Row::location), as the file holds it now; nothing when
    // that slot holds no row of the table any more.
    Result<std::optional<Row>> readRow(const TableDef& table, RowPointer location) const;
    // Several rows by their home slots in one operation, and a mark of the file's contents
    // as read (PageFile::contentMark): while unchangedSince(mark), the rows are still
    // what the file holds.
    struct RowsRead {
        std::vector<std::optional<Row>> rows;
        std::optional<uint64_t> mark;
    };
    Result<RowsRead> readRows(const TableDef& table, std::span<const RowPointer> locations) const;
    bool unchangedSince(uint64_t mark) const;

    // The most pages a write may take the file to (FileLimits.h); kMaxFilePages unless
    // lowered, which tests do to meet the limit without writing 2 GiB.
    uint32_t pageLimit() const { return pageLimit_; }
    void setPageLimit(uint32_t pages) { pageLimit_ = pages; }

    // The raw page access, for the writer and the integrity check.
    const PageFile& pages() const { return *file_; }

private:
    Database() = default;
    static Result<Database> openPages(Result<std::unique_ptr<PageFile>> file, const std::filesystem::path& path,
                                      const std::u16string& password);
    // Runs body as one operation; a file renamed over the path is taken up first.
    template <class F>
    auto read(F&& body) const;
    // Header (password, key) and catalog of the file as it is now.
    void loadHeaderAndCatalog() const;

    std::filesystem::path path_;
    std::u16string password_; // checked again against a file renamed over the path
    std::unique_ptr<PageFile> file_;
    mutable DatabaseInfo info_;
    mutable std::vector<CatalogEntry> catalog_;
    mutable uint64_t generation_ = 0; // of the file the catalog was read from
    uint32_t pageLimit_ = kMaxFilePages;
};

} // namespace jet
