/*
 * Loads an existing Jet file into a NewDatabase so the whole file can be written again with its
 * tables changed. readForRewrite opens the file and refuses it when it is read-only or encoded, or
 * when its catalog holds an entry that is neither a flagged built-in object nor a non-system
 * table. It then reads the MSysObjects rows once. For each table it finds the catalog row whose Id
 * matches the table's definition page, decodes the required-column names from that row's LvProp
 * blob, and hands them to specOfTable. The rows move over as value lists, with the autonumber
 * counter, the password and the creation date.
 */
#include "jet/FileRewrite.h"

#include "jet/Database.h"
#include "jet/Properties.h"
#include "jet/SystemTables.h"
#include "jet/Text.h"

#include <set>

namespace jet {

namespace {

// True only when an entry has both the system flag and one of these names, so a user table that is
// merely called Tables does not count as built-in.
bool isBuiltIn(const CatalogEntry& e)
{
    static const std::set<std::u16string> names = {u"Tables", u"Databases", u"Relationships", u"MSysDb",
                                                   u"MSysObjects", u"MSysACEs", u"MSysQueries",
                                                   u"MSysRelationships"};
    return (e.flags & kSystemObjectFlag) && names.count(e.name);
}

} // namespace

TableSpec specOfTable(const TableDef& def, const std::vector<std::u16string>& required)
{
    TableSpec spec;
    spec.name = def.name;
    for (const Column& c : def.columns) {
        // Text lengths are stored in bytes, two per character, and the spec counts characters, so
        // a length of 100 gives size 50. Types other than Text and Binary keep size 0.
        ColumnSpec s{c.name, c.type, 0, false, c.isAutoNumber()};
        if (c.type == ColumnType::Text)
            s.size = uint16_t(c.length / 2);
        else if (c.type == ColumnType::Binary)
            s.size = c.length;
        // Any match in the required list sets notNull, and once set it stays set, so a name listed
        // twice changes nothing.
        for (const std::u16string& r : required)
            s.notNull = s.notNull || sameJetName(r, c.name);
        spec.columns.push_back(std::move(s));
    }
    for (const LogicalIndex& l : def.indexes) {
        // at() throws std::out_of_range when a logical index names a real index that does not
        // exist.
        const RealIndex& real = def.realIndexes.at(l.realIndex);
        // Uniqueness comes from bit 0x01 of the real index's flags, and the last field is true
        // only for logical index kind 1.
        IndexSpec x{l.name, {}, bool(real.flags & 0x01), l.kind == 1};
        // Key columns are mapped from column numbers to positions in def.columns. A number with no
        // matching column is dropped, so the spec can list fewer key columns than the real index.
        for (const IndexColumn& ic : real.columns)
            for (size_t pos = 0; pos < def.columns.size(); ++pos)
                if (def.columns[pos].number == ic.columnNumber)
                    x.columns.push_back({pos, ic.ascending});
        spec.indexes.push_back(std::move(x));
    }
    return spec;
}

Result<NewDatabase> readForRewrite(const std::filesystem::path& path, const std::u16string& password)
{
    Result<Database> opened = Database::open(path, password);
    if (!opened)
        return Error{opened.error()};
    const Database& db = opened.value();
    if (db.readOnly() || db.info().encoded)
        return Error{"only unencoded Jet 4 files made by taolin-db can be rewritten"};
    for (const CatalogEntry& e : db.catalog())
        if (!isBuiltIn(e) && !(e.isTable() && !e.isSystem()))
            return Error{"the file holds " + toUtf8(e.name) +
                         ", which a rewrite would lose: only files made by taolin-db create can be changed"};

    Result<TableDef> catalog = db.table(u"MSysObjects");
    if (!catalog)
        return Error{catalog.error()};
    Result<std::vector<Row>> catalogRows = db.readRows(catalog.value());
    if (!catalogRows)
        return Error{catalogRows.error()};

    NewDatabase out;
    out.password = password;
    out.created = db.info().created;
    // The caller's password is kept only when the header says the file has one, so a password
    // given for an unprotected file is not carried into the new file.
    if (!db.info().hasPassword)
        out.password.clear();
    for (const std::u16string& name : db.tableNames()) {
        Result<TableDef> def = db.table(name);
        if (!def)
            return Error{def.error()};
        std::vector<std::u16string> required;
        // If either column is missing, the scan below stops at once and no column of this table
        // becomes required.
        const int idColumn = catalog->columnIndex(u"Id"), propColumn = catalog->columnIndex(u"LvProp");
        for (const Row& r : catalogRows.value()) {
            if (idColumn < 0 || propColumn < 0)
                break;
            const auto* id = std::get_if<int32_t>(&r.values[idColumn]);
            const auto* blob = std::get_if<Bytes>(&r.values[propColumn]);
            // The low 24 bits of the Id hold the definition page, so Id 0x02000005 matches a table
            // on page 5. If several rows match, the last one wins.
            if (id && blob && (uint32_t(*id) & 0x00FFFFFF) == def->page)
                required = decodeRequiredColumns(*blob);
        }
        Result<std::vector<Row>> rows = db.readRows(def.value());
        if (!rows)
            return Error{rows.error()};
        TableContent t;
        t.spec = specOfTable(def.value(), required);
        t.autoNumber = def->autoNumber;
        // Each row's values are moved out rather than copied, which leaves rows.value() hollow
        // afterwards.
        for (Row& r : rows.value())
            t.rows.push_back(std::move(r.values));
        out.tables.push_back(std::move(t));
    }
    return out;
}

} // namespace jet
