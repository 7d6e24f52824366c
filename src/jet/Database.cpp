/*
 * Implements Database over a PageFile. openPages takes the opened file, checks the password
 * against the header and reads the catalog, which is the MSysObjects table at page 2. Every later
 * read goes through read(). It holds one PageFile::Operation for the whole body. When the file's
 * generation no longer matches the one the catalog came from, it first reloads the header, the key
 * and the catalog. All of this runs inside guarded, so errors thrown there come back as a Result.
 * The header data and the catalog live in mutable members, so const calls may refresh them.
 */
#include "jet/Database.h"

#include "jet/Header.h"
#include "jet/PageFile.h"
#include "jet/Text.h"

#include <algorithm>

namespace jet {

namespace {

// The catalog's own table definition sits at this page, and readCatalog reads it as an ordinary
// table.
constexpr uint32_t kCatalogPage = 2;


// readTableDefBytes fills chain with every page the definition spans. The decoded definition keeps
// those pages and its first page, but not its name, which callers set.
TableDef readTable(const PageFile& file, uint32_t tdefPage)
{
    std::vector<uint32_t> chain;
    std::vector<uint8_t> bytes = readTableDefBytes(file, tdefPage, &chain);
    TableDef def = decodeTableDef(bytes, file.format());
    def.page = tdefPage;
    def.pages = std::move(chain);
    return def;
}

// Catalog columns may hold a 32-bit or a 16-bit integer, and any other alternative gives fallback.
// For example, a Type stored as int16_t 1 becomes 1, and a missing value becomes 0.
template <class T>
T integerOr(const Value& v, T fallback)
{
    if (auto p = std::get_if<int32_t>(&v))
        return static_cast<T>(*p);
    if (auto p = std::get_if<int16_t>(&v))
        return static_cast<T>(*p);
    return fallback;
}

// Looks up all four columns by name before scanning and refuses a catalog that lacks any of them.
// Each row becomes one entry in table order; a non-text Name stays empty. The callback always
// returns true, so the scan never stops early.
std::vector<CatalogEntry> readCatalog(const PageFile& file)
{
    TableDef objects = readTable(file, kCatalogPage);
    objects.name = u"MSysObjects";
    int id = objects.columnIndex(u"Id"), name = objects.columnIndex(u"Name"), type = objects.columnIndex(u"Type"),
        flags = objects.columnIndex(u"Flags");
    if (id < 0 || name < 0 || type < 0 || flags < 0)
        throw FormatError("the catalog (MSysObjects) lacks its columns");
    std::vector<CatalogEntry> catalog;
    scanTable(file, objects, [&](const Row& row) {
        CatalogEntry e;
        if (auto n = std::get_if<std::u16string>(&row.values[name]))
            e.name = *n;
        e.id = integerOr<uint32_t>(row.values[id], 0);
        e.type = integerOr<int16_t>(row.values[type], 0);
        e.flags = integerOr<uint32_t>(row.values[flags], 0);
        catalog.push_back(std::move(e));
        return true;
    });
    return catalog;
}

} // namespace

// Defined here rather than in the header because destroying a unique_ptr<PageFile> needs
// PageFile's full type.
Database::Database(Database&&) noexcept = default;
Database& Database::operator=(Database&&) noexcept = default;
Database::~Database() = default;

namespace {

// Page size and page count come from the file, the rest from page 0. Any non-empty stored password
// counts as set, and any non-zero db_key as encoded.
DatabaseInfo describe(const PageFile& file, const Header& h)
{
    DatabaseInfo info;
    info.version = h.version;
    info.pageSize = file.pageSize();
    info.pageCount = file.pageCount();
    info.hasPassword = !h.password.empty();
    info.encoded = h.dbKey != 0;
    info.codePage = h.codePage;
    info.sortOrder = h.sortOrder;
    info.sortVersion = h.sortVersion;
    info.created = h.created;
    return info;
}

} // namespace

// The Operation is taken before the generation is compared, so the reload and the body read the
// file within the same operation.
template <class F>
auto Database::read(F&& body) const
{
    return guarded([&] {
        const PageFile::Operation operation(*file_);
        if (file_->generation() != generation_)
            loadHeaderAndCatalog();
        return body();
    });
}

// Needs no password because it decodes page 0 only; it never sets the database key or reads the
// catalog.
Result<DatabaseInfo> Database::inspect(const std::filesystem::path& path)
{
    auto file = PageFile::open(path);
    if (!file)
        return Error{file.error()};
    return guarded([&] {
        const PageFile::Operation operation(*file.value());
        return describe(*file.value(), decodeHeader(*file.value()->page(0)));
    });
}

Result<Database> Database::open(const std::filesystem::path& path, const std::u16string& password)
{
    return openPages(PageFile::open(path), path, password);
}

Result<Database> Database::openBytes(std::vector<uint8_t> bytes, const std::u16string& password)
{
    return openPages(PageFile::fromBytes(std::move(bytes)), {}, password);
}

// The first load runs as one operation. A wrong password or an unreadable catalog makes the open
// fail, and no Database is returned.
Result<Database> Database::openPages(Result<std::unique_ptr<PageFile>> file, const std::filesystem::path& path,
                                     const std::u16string& password)
{
    if (!file)
        return Error{file.error()};
    Database db;
    db.path_ = path;
    db.password_ = password;
    db.file_ = std::move(file.value());
    Result<bool> loaded = db.read([&] {
        db.loadHeaderAndCatalog();
        return true;
    });
    if (!loaded)
        return Error{loaded.error()};
    return db;
}

// The password is compared exactly, case included, and only when the file has one. The key is set
// before readCatalog reads pages past page 0. generation_ is stored last, so if anything throws,
// the old generation stays and the next read loads again.
void Database::loadHeaderAndCatalog() const
{
    const Header h = decodeHeader(*file_->page(0));
    if (!h.password.empty() && h.password != password_)
        throw FormatError("wrong database password");
    file_->setDatabaseKey(h.dbKey);
    info_ = describe(*file_, h);
    catalog_ = readCatalog(*file_);
    generation_ = file_->generation();
}

// Uses the cached catalog without taking an operation, so it reflects the last load.
std::vector<std::u16string> Database::tableNames(bool includeSystem) const
{
    std::vector<std::u16string> names;
    for (const CatalogEntry& e : catalog_)
        if (e.isTable() && (includeSystem || !e.isSystem()))
            names.push_back(e.name);
    return names;
}

// The loop keeps the first name that matches ignoring case and replaces it only with an exact
// match. For example, asking for "orders" when both "Orders" and "orders" exist yields "orders".
// The definition is then read afresh from its TDEF page.
Result<TableDef> Database::table(std::u16string_view name) const
{
    return read([&]() -> Result<TableDef> {
        // An exact match wins over one that differs only in case.
        const CatalogEntry* found = nullptr;
        for (const CatalogEntry& e : catalog_) {
            if (!e.isTable() || !sameJetName(e.name, name))
                continue;
            if (!found || e.name == name)
                found = &e;
        }
        if (!found)
            return Error{"no table named " + toUtf8(name)};
        TableDef def = readTable(*file_, found->tdefPage());
        def.name = found->name;
        return def;
    });
}

Result<uint64_t> Database::scanRows(const TableDef& table, const std::function<bool(const Row&)>& onRow) const
{
    return read([&] { return scanTable(*file_, table, onRow); });
}

Result<std::vector<Row>> Database::readRows(const TableDef& table) const
{
    return read([&] {
        std::vector<Row> rows;
        scanTable(*file_, table, [&](const Row& row) {
            rows.push_back(row);
            return true;
        });
        return rows;
    });
}

Result<std::vector<Row>> Database::locateRows(const TableDef& table) const
{
    return read([&] { return jet::locateRows(*file_, table); });
}

Result<std::optional<Row>> Database::readRow(const TableDef& table, RowPointer location) const
{
    return read([&] { return jet::readRow(*file_, table, location); });
}

// The mark is taken in the same operation as the rows, so it describes exactly the contents those
// rows came from.
Result<Database::RowsRead> Database::readRows(const TableDef& table, std::span<const RowPointer> locations) const
{
    return read([&] {
        RowsRead result{jet::readRows(*file_, table, locations), file_->contentMark()};
        return result;
    });
}

// A mark counts only for the file the catalog was read from; a file renamed over the path fails
// this check whatever contentMark says.
bool Database::unchangedSince(uint64_t mark) const
{
    return file_->generation() == generation_ && file_->unchangedSince(mark);
}

} // namespace jet
