#include "WriteCommands.h"

#include "CsvImport.h"
#include "jet/Check.h"
#include "jet/FileCreator.h"
#include "jet/FileRewrite.h"
#include "jet/SchemaParser.h"
#include "jet/Text.h"

#include <fstream>
#include <iostream>
#include <optional>

namespace taolin_db {

namespace {

std::optional<std::string> readWholeFile(const std::string& path, const Invocation& inv)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        inv.err << "taolin-db: cannot read " << path << "\n";
        return std::nullopt;
    }
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::u16string password(const Invocation& inv)
{
    return jet::fromUtf8(inv.password.value_or(""));
}

int fail(const Invocation& inv, const std::string& where, const std::string& message)
{
    inv.err << "taolin-db: " << where << ": " << message << "\n";
    return 1;
}

// Rewrites the file with one table changed by `change`; nothing is written on failure.
template <class Change>
int rewriteTable(const Invocation& inv, const std::string& tableName, Change change)
{
    const std::string& file = inv.args[0];
    jet::Result<jet::NewDatabase> db = jet::readForRewrite(file, password(inv));
    if (!db)
        return fail(inv, file, db.error());
    jet::TableContent* table = nullptr;
    for (jet::TableContent& t : db->tables)
        if (jet::sameJetName(t.spec.name, jet::fromUtf8(tableName)) && (!table || t.spec.name == jet::fromUtf8(tableName)))
            table = &t;
    if (!table)
        return fail(inv, file, "no table named " + tableName);
    return change(db.value(), *table);
}

} // namespace

int runCreate(const Invocation& inv)
{
    const std::string& file = inv.args[0];
    if (inv.args[1] != "--schema") {
        inv.err << "taolin-db: usage: taolin-db create FILE --schema SCHEMA_FILE\n";
        return 2;
    }
    std::optional<std::string> text = readWholeFile(inv.args[2], inv);
    if (!text)
        return 1;
    jet::Result<std::vector<jet::TableSpec>> specs = jet::parseSchema(*text);
    if (!specs)
        return fail(inv, inv.args[2], specs.error());
    std::error_code ec;
    if (std::filesystem::exists(file, ec))
        return fail(inv, file, "the file exists already; create writes only new files");
    jet::NewDatabase db;
    db.password = password(inv);
    for (jet::TableSpec& s : specs.value())
        db.tables.push_back(jet::TableContent{std::move(s), {}, 0});
    jet::Result<bool> written = jet::writeDatabaseFile(file, db);
    if (!written)
        return fail(inv, file, written.error());
    return 0;
}

int runImport(const Invocation& inv)
{
    const std::string& csvPath = inv.args[2];
    std::optional<std::string> text = readWholeFile(csvPath, inv);
    if (!text)
        return 1;
    jet::Result<std::vector<CsvRecord>> records = parseCsv(*text);
    if (!records)
        return fail(inv, csvPath, records.error());
    return rewriteTable(inv, inv.args[1], [&](jet::NewDatabase& db, jet::TableContent& table) {
        jet::TableDef def = jet::layoutTable(table.spec, false);
        std::vector<size_t> lines;
        auto rows = csvRows(def, records.value(), &lines);
        if (!rows)
            return fail(inv, csvPath, rows.error());
        const size_t existing = table.rows.size();
        for (auto& row : rows.value())
            table.rows.push_back(std::move(row));
        jet::RowFailure failure;
        jet::Result<bool> written = jet::writeDatabaseFile(inv.args[0], db, &failure);
        if (!written) {
            // Point at the CSV line when one of the new rows was refused.
            if (failure.row != SIZE_MAX && failure.row >= existing && failure.row - existing < lines.size()) {
                std::string message = written.error();
                size_t colon = message.find(": ");
                return fail(inv, csvPath + " line " + std::to_string(lines[failure.row - existing]),
                            colon == std::string::npos ? message : message.substr(colon + 2));
            }
            return fail(inv, inv.args[0], written.error());
        }
        inv.out << rows->size() << " rows imported into " << jet::toUtf8(table.spec.name) << "\n";
        return 0;
    });
}

int runClear(const Invocation& inv)
{
    return rewriteTable(inv, inv.args[1], [&](jet::NewDatabase& db, jet::TableContent& table) {
        table.rows.clear(); // the autonumber counter goes on from where it was
        jet::Result<bool> written = jet::writeDatabaseFile(inv.args[0], db);
        if (!written)
            return fail(inv, inv.args[0], written.error());
        return 0;
    });
}

int runCheck(const Invocation& inv)
{
    jet::Result<jet::CheckReport> report = jet::checkDatabase(inv.args[0], password(inv));
    if (!report)
        return fail(inv, inv.args[0], report.error());
    for (const std::string& n : report->notes)
        inv.out << "note: " << n << "\n";
    for (const std::string& f : report->findings)
        inv.out << "finding: " << f << "\n";
    if (!report->consistent()) {
        inv.out << report->findings.size() << " findings\n";
        return 1;
    }
    inv.out << "consistent\n";
    return 0;
}

} // namespace taolin_db
