/*
 * Runs the taolin-db commands that create, fill, empty, check and compact a database file. Each
 * run function reads the database path from inv.args[0], and reports problems on inv.err as
 * "taolin-db: where: message" with exit code 1; create returns 2 for a usage mistake. The import
 * path streams the CSV through CsvReader and csvRow into jet::insertRowBatches one batch at a
 * time, keeping the CSV line of each row so that an error about a row can point at its line.
 */
#include "WriteCommands.h"

#include "CsvImport.h"
#include "ToolSystem.h"
#include "jet/Check.h"
#include "jet/Compact.h"
#include "jet/FileCreator.h"
#include "jet/SchemaParser.h"
#include "jet/TableWriter.h"
#include "jet/Text.h"

#include <fstream>
#include <iostream>
#include <optional>

namespace taolin_db {

namespace {

// Rows read from the CSV before they go to the engine; the memory of an import does
// not grow with the file.
constexpr size_t kImportBatchRows = 4096;

std::optional<std::string> readWholeFile(const std::string& path, const Invocation& inv)
{
    // Binary mode hands the schema bytes over unchanged, with no line-ending conversion.
    std::ifstream in(tool_system::pathFromUtf8(path), std::ios::binary);
    if (!in) {
        inv.err << "taolin-db: cannot read " << path << "\n";
        return std::nullopt;
    }
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::u16string password(const Invocation& inv)
{
    // With no password given, an empty UTF-16 string is passed.
    return jet::fromUtf8(inv.password.value_or(""));
}

int fail(const Invocation& inv, const std::string& where, const std::string& message)
{
    inv.err << "taolin-db: " << where << ": " << message << "\n";
    return 1;
}

// Opens the file and finds the table named on the command line.
std::optional<std::pair<jet::Database, jet::TableDef>> openTable(const Invocation& inv, const std::string& tableName)
{
    const std::string& file = inv.args[0];
    jet::Result<jet::Database> db = jet::Database::open(tool_system::pathFromUtf8(file), password(inv));
    if (!db) {
        fail(inv, file, db.error());
        return std::nullopt;
    }
    jet::Result<jet::TableDef> table = db->table(jet::fromUtf8(tableName));
    if (!table) {
        fail(inv, file, table.error());
        return std::nullopt;
    }
    return std::pair{std::move(db).value(), std::move(table).value()};
}

} // namespace

int runCreate(const Invocation& inv)
{
    const std::string& file = inv.args[0];
    // create expects FILE --schema SCHEMA_FILE; anything else in args[1] is a usage error with
    // exit code 2.
    if (inv.args[1] != "--schema") {
        inv.err << "taolin-db: usage: taolin-db create FILE --schema SCHEMA_FILE\n";
        return 2;
    }
    std::optional<std::string> text = readWholeFile(inv.args[2], inv);
    if (!text)
        return 1;
    jet::Result<std::vector<jet::TableSpec>> tables = jet::parseSchema(*text);
    if (!tables)
        return fail(inv, inv.args[2], tables.error());
    const std::filesystem::path path = tool_system::pathFromUtf8(file);
    std::error_code ec;
    // The error_code form of exists does not throw; if the check itself fails, it returns false
    // and create goes on.
    if (std::filesystem::exists(path, ec))
        return fail(inv, file, "the file exists already; create writes only new files");
    jet::NewDatabase db;
    db.password = password(inv);
    for (jet::TableSpec& s : tables.value())
        db.tables.push_back(jet::TableContent{std::move(s), {}, 0});
    jet::Result<bool> written = jet::writeDatabaseFile(path, db);
    if (!written)
        return fail(inv, file, written.error());
    return 0;
}

int runImport(const Invocation& inv)
{
    const std::string& csvPath = inv.args[2];
    std::ifstream in(csvPath, std::ios::binary);
    if (!in) {
        inv.err << "taolin-db: cannot read " << csvPath << "\n";
        return 1;
    }
    CsvReader reader(in);
    // The header is read and checked before the database is opened, so an empty or unreadable CSV
    // fails before the database is touched.
    jet::Result<std::optional<CsvRecord>> header = reader.next();
    if (!header)
        return fail(inv, csvPath, header.error());
    if (!header.value())
        return fail(inv, csvPath, "line 1: the file has no header naming the columns");
    auto opened = openTable(inv, inv.args[1]);
    if (!opened)
        return 1;
    // Named references rather than a structured binding: the lambda below uses the table.
    jet::Database& db = opened->first;
    const jet::TableDef& table = opened->second;
    jet::Result<std::vector<int>> columns = csvColumns(table, *header.value());
    if (!columns)
        return fail(inv, csvPath, columns.error());

    // The CSV is read a batch at a time; only the line where each row starts is kept (an
    // index may refuse a row of an earlier batch), for the message about a refused one.
    std::vector<uint32_t> lines;
    // csvError is set whenever nextBatch fails, so a failure of insertRowBatches can be reported
    // against the CSV path and not the database.
    std::string csvError;
    auto nextBatch = [&](std::vector<std::vector<jet::Value>>& batch) -> jet::Result<bool> {
        // Fills the batch up to kImportBatchRows and skips blank lines. It returns true when rows
        // are ready and false, with an empty batch, once the CSV is done.
        while (batch.size() < kImportBatchRows) {
            jet::Result<std::optional<CsvRecord>> record = reader.next();
            if (!record)
                return jet::Error{csvError = record.error()};
            if (!record.value())
                break;
            jet::Result<std::optional<std::vector<jet::Value>>> row = csvRow(table, columns.value(), *record.value());
            if (!row)
                return jet::Error{csvError = row.error()};
            if (!row.value())
                continue; // a blank line
            batch.push_back(std::move(*row.value()));
            // lines grows over the whole import with one entry per row in CSV order, so a row's
            // index across all batches finds its line.
            lines.push_back(uint32_t(record.value()->line));
        }
        return !batch.empty();
    };
    // SIZE_MAX means no row was named; it is never below lines.size(), so such a failure is
    // reported against the database file.
    size_t refused = SIZE_MAX;
    jet::Result<uint64_t> added = jet::insertRowBatches(db, table.name, nextBatch, &refused);
    if (!added) {
        if (!csvError.empty())
            return fail(inv, csvPath, csvError);
        if (refused >= lines.size())
            return fail(inv, inv.args[0], added.error());
        // Point at the CSV line rather than the row's place in the batch.
        std::string message = added.error();
        const std::string rowPrefix = "row " + std::to_string(refused) + ": ";
        // The engine's "row N: " prefix is dropped because the CSV line replaces it; refused 5 is
        // reported at the line where the sixth imported row started.
        if (message.starts_with(rowPrefix))
            message.erase(0, rowPrefix.size());
        return fail(inv, csvPath + " line " + std::to_string(lines[refused]), message);
    }
    inv.out << added.value() << " rows imported into " << jet::toUtf8(table.name) << "\n";
    return 0;
}

int runClear(const Invocation& inv)
{
    auto opened = openTable(inv, inv.args[1]);
    if (!opened)
        return 1;
    auto& [db, table] = *opened;
    jet::Result<uint64_t> deleted = jet::deleteAllRows(db, table.name); // the autonumber counter is kept
    if (!deleted)
        return fail(inv, inv.args[0], deleted.error());
    inv.out << deleted.value() << " rows deleted from " << jet::toUtf8(table.name) << "\n";
    return 0;
}

int runCheck(const Invocation& inv)
{
    jet::Result<jet::CheckReport> report = jet::checkDatabase(tool_system::pathFromUtf8(inv.args[0]), password(inv));
    if (!report)
        return fail(inv, inv.args[0], report.error());
    for (const std::string& n : report->notes)
        inv.out << "note: " << n << "\n";
    for (const std::string& f : report->findings)
        inv.out << "finding: " << f << "\n";
    // Findings beyond those listed are only counted here.
    if (report->findingsLeftOut > 0)
        inv.out << "(" << report->findingsLeftOut << " more findings not listed)\n";
    // Exit code 1 when the report is not consistent, after all notes and findings have been
    // printed.
    if (!report->consistent()) {
        inv.out << report->findingCount() << " findings\n";
        return 1;
    }
    inv.out << "consistent\n";
    return 0;
}

int runCompact(const Invocation& inv)
{
    jet::Result<jet::CompactResult> compacted =
        jet::compactDatabase(tool_system::pathFromUtf8(inv.args[0]), password(inv));
    if (!compacted) {
        // Compact errors are printed without a file name in front, unlike the other commands.
        inv.err << "taolin-db: " << compacted.error() << "\n";
        return 1;
    }
    inv.out << "compacted: " << compacted->pagesBefore << " pages before, " << compacted->pagesAfter << " after\n";
    return 0;
}

} // namespace taolin_db
