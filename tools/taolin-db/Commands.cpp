/*
 * Implements the taolin-db commands and their dispatch. runTool takes the password from
 * TAOLIN_DB_PASSWORD or --password-file, separates those options and --help from the other words,
 * matches the first word against the commands() table, checks the argument count and calls the
 * command with an Invocation of its remaining words, the password and the two streams. The
 * read-only commands open the file through openOrReport, which reports failures on err; count and
 * export share scanTableRows, which reads a table's definition and rows in one operation and tells
 * a damaged row count apart from a failure. Usage errors exit 2; the commands here exit 0 on
 * success and 1 otherwise.
 */
#include "Commands.h"

#include "CsvExport.h"
#include "ToolSystem.h"
#include "WriteCommands.h"
#include "jet/Database.h"
#include "jet/IndexKey.h"
#include "jet/PageFile.h"
#include "jet/Text.h"

#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>

namespace taolin_db {

namespace {

jet::Result<jet::Database> openDatabase(const Invocation& inv)
{
    // args.at(0) is FILE, present for every command in commands(); no password means the empty
    // one.
    return jet::Database::open(tool_system::pathFromUtf8(inv.args.at(0)), jet::fromUtf8(inv.password.value_or("")));
}

// Opens the file named by args[0] and reports a failure on stderr.
std::optional<jet::Database> openOrReport(const Invocation& inv)
{
    auto db = openDatabase(inv);
    if (!db) {
        // Reported as "taolin-db: FILE: reason"; the caller only returns 1.
        inv.err << "taolin-db: " << inv.args[0] << ": " << db.error() << "\n";
        return std::nullopt;
    }
    return std::move(db.value());
}

std::optional<jet::TableDef> tableOrReport(const Invocation& inv, const jet::Database& db, const std::string& name)
{
    auto table = db.table(jet::fromUtf8(name));
    if (!table) {
        inv.err << "taolin-db: " << table.error() << "\n";
        return std::nullopt;
    }
    return std::move(table.value());
}

int runTables(const Invocation& inv)
{
    auto db = openOrReport(inv);
    if (!db)
        return 1;
    for (const auto& name : db->tableNames())
        inv.out << jet::toUtf8(name) << "\n";
    return 0;
}

// A Text length is halved, so 100 shows as (50); Numeric adds precision and scale; a fixed column
// shows its fixed offset, a variable one its var index.
std::string describeColumn(const jet::Column& c)
{
    std::ostringstream s;
    s << jet::columnTypeName(c.type);
    if (c.type == jet::ColumnType::Text)
        s << "(" << c.length / 2 << ")";
    if (c.type == jet::ColumnType::Numeric)
        s << "(" << int(c.precision) << "," << int(c.scale) << ")";
    s << "  #" << c.number;
    if (c.isFixed())
        s << " fixed@" << c.fixedOffset;
    else
        s << " var#" << c.varIndex;
    if (c.isAutoNumber())
        s << " autonumber";
    if (c.compressedUnicode())
        s << " compressed";
    return s.str();
}

int runSchema(const Invocation& inv)
{
    auto db = openOrReport(inv);
    if (!db)
        return 1;
    for (const auto& name : db->tableNames()) {
        auto table = tableOrReport(inv, *db, jet::toUtf8(name));
        // The first table that cannot be read ends the listing with exit 1, after the tables
        // already printed.
        if (!table)
            return 1;
        inv.out << "TABLE " << jet::toUtf8(name) << " (" << table->rowCount << " rows)\n";
        for (const auto& c : table->columns)
            inv.out << "  " << jet::toUtf8(c.name) << "  " << describeColumn(c) << "\n";
        for (const auto& i : table->indexes)
            inv.out << "  INDEX " << jet::toUtf8(i.name) << (i.kind == 1 ? " primary key" : i.kind == 2 ? " foreign key" : "")
                    << "\n";
    }
    return 0;
}

// Whole: rows read and their number matches the definition; Miscounted: rows read but the number
// differs; Failed: nothing usable, or onRow stopped the walk.
enum class Scan { Whole, Miscounted, Failed };

// Reads the table named by args[1] and walks its rows, both in one operation on the
// file, so the row count of the definition and the rows met are of one committed state.
// A failure, and rows that do not add up to the definition's count (a data page lost
// from the table's page list, say), are told on stderr; every readable row has still
// gone to onRow in the second case.
Scan scanTableRows(const Invocation& inv, const std::function<void(const jet::TableDef&)>& onTable,
                  const std::function<bool(const jet::Row&)>& onRow)
{
    auto db = openOrReport(inv);
    if (!db)
        return Scan::Failed;
    std::optional<jet::TableDef> table;
    bool stopped = false;
    auto n = jet::guarded([&]() -> jet::Result<uint64_t> {
        const jet::PageFile::Operation operation(db->pages());
        table = tableOrReport(inv, *db, inv.args[1]);
        // The reason was printed already; the empty error tells the code below not to print a
        // second message.
        if (!table)
            return jet::Error{""};
        onTable(*table);
        return db->scanRows(*table, [&](const jet::Row& row) {
            // onRow returning false ends the walk, and that counts as Failed, so a scan cut short
            // is never reported as a miscount.
            stopped = !onRow(row);
            return !stopped;
        });
    });
    if (!n) {
        if (!n.error().empty())
            inv.err << "taolin-db: " << n.error() << "\n";
        return Scan::Failed;
    }
    if (stopped)
        return Scan::Failed;
    // table is set whenever n holds a value, since its absence returns an error; 9 rows read
    // against a count of 10 gives the warning and Miscounted.
    if (n.value() != table->rowCount) {
        inv.err << "taolin-db: warning: table " << inv.args[1] << " holds " << n.value()
                << " readable rows but its definition counts " << table->rowCount
                << "; the file is damaged (taolin-db check tells more)\n";
        return Scan::Miscounted;
    }
    return Scan::Whole;
}

int runCount(const Invocation& inv)
{
    uint64_t rows = 0;
    const Scan scan = scanTableRows(inv, [](const jet::TableDef&) {}, [&](const jet::Row&) {
        ++rows;
        return true;
    });
    if (scan == Scan::Failed)
        return 1;
    // On Miscounted the number of rows read is still printed, but the exit code is 1.
    inv.out << rows << "\n";
    return scan == Scan::Whole ? 0 : 1;
}

int runExport(const Invocation& inv)
{
    // Records gather in one large buffer that goes out whole, not a write per record.
    constexpr size_t kBufferSize = 1 << 20;
    std::string buffer;
    // A quarter more than the threshold (1,310,720 bytes for 1,048,576), so a row of up to 256 KiB
    // that crosses the threshold fits without reallocating.
    buffer.reserve(kBufferSize + (kBufferSize >> 2));
    const Scan scan = scanTableRows(
        inv, [&](const jet::TableDef& table) { buffer += csvHeader(table.columns); },
        [&](const jet::Row& row) {
            appendCsvRow(buffer, row.values);
            if (buffer.size() >= kBufferSize) {
                inv.out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
                buffer.clear();
            }
            // A failed write, such as to a closed pipe, makes the stream bad, which stops the scan
            // and gives Failed.
            return inv.out.good();
        });
    // After a failure the rest of the buffer is not written.
    if (scan == Scan::Failed)
        return 1;
    inv.out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    inv.out.flush();
    // A miscounted table is written whole, yet exits 1.
    return inv.out.good() && scan == Scan::Whole ? 0 : 1;
}

// Every user-table index whose text is sorted other than General: such tables can be read
// but not changed. Needs the catalog, so a file with a password needs it here.
bool printOtherSortOrders(const Invocation& inv, bool hasPassword)
{
    // The catalog cannot be read without the password; this is told and not counted as a failure,
    // so info still exits 0.
    if (hasPassword && !inv.password) {
        inv.out << "indexes in another sort order: not read (the file has a password)\n";
        return true;
    }
    auto db = openOrReport(inv);
    if (!db)
        return false;
    size_t found = 0;
    for (const auto& name : db->tableNames()) {
        auto table = tableOrReport(inv, *db, jet::toUtf8(name));
        if (!table)
            return false;
        for (const jet::LogicalIndex& index : table->indexes) {
            // A logical index whose realIndex lies outside realIndexes is skipped, not reported.
            if (index.realIndex >= table->realIndexes.size())
                continue;
            if (const jet::Column* c = jet::columnInOtherSortOrder(*table, table->realIndexes[index.realIndex])) {
                inv.out << "index " << jet::toUtf8(index.name) << " of table " << jet::toUtf8(name) << ": sort order "
                        << jet::describeSortOrder(jet::sortOrderOf(*c)) << " (read only)\n";
                ++found;
            }
        }
    }
    if (found == 0)
        inv.out << "indexes in another sort order: none\n";
    return true;
}

int runInfo(const Invocation& inv)
{
    // inspect takes no password, so the header fields print even for a protected file.
    auto info = jet::Database::inspect(tool_system::pathFromUtf8(inv.args[0]));
    if (!info) {
        inv.err << "taolin-db: " << inv.args[0] << ": " << info.error() << "\n";
        return 1;
    }
    const jet::DatabaseInfo& i = info.value();
    inv.out << "format: " << (i.version == jet::Version::Jet4 ? "Jet 4 (Access 2000-2003)" : "Jet 3 (Access 97)")
            << "\n"
            << "page size: " << i.pageSize << "\n"
            << "pages: " << i.pageCount << "\n"
            << "password: " << (i.hasPassword ? "set" : "none") << "\n"
            << "encoded: " << (i.encoded ? "yes" : "no") << "\n"
            << "code page: " << i.codePage << "\n"
            << "sort order: " << jet::describeSortOrder({i.sortOrder, i.sortVersion}) << "\n";
    if (i.version == jet::Version::Jet4)
        inv.out << "created: " << jet::dateTimeToString({i.created}) << "\n";
    return printOtherSortOrders(inv, i.hasPassword) ? 0 : 1;
}

// Writes to the stream given: standard output for --help, standard error after a usage error.
void printUsage(std::ostream& err)
{
    err << "usage: taolin-db [--password-file FILE] COMMAND FILE [ARGS]\n"
           "The password may also come from the environment variable TAOLIN_DB_PASSWORD.\n"
           "Commands:\n";
    for (const Command& c : commands())
        err << "  " << c.name << " " << c.arguments << "\n      " << c.summary << "\n";
}

std::optional<std::string> readPasswordFile(const std::string& path, std::ostream& err)
{
    std::ifstream in(tool_system::pathFromUtf8(path), std::ios::binary);
    if (!in) {
        err << "taolin-db: cannot read the password file " << path << "\n";
        return std::nullopt;
    }
    // Read in binary so the bytes arrive unchanged; "secret\r\n" ends as "secret", and an empty
    // file gives an empty password, not none.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // One line: a trailing line break is not part of the password.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text;
}

} // namespace

const std::vector<Command>& commands()
{
    // Built once. argumentCount counts every word after the command name, FILE and fixed words
    // such as --schema included: create FILE --schema S has 3.
    static const std::vector<Command> list = {
        {"tables", "FILE", 1, "list the user tables", runTables},
        {"schema", "FILE", 1, "show each user table's columns and indexes", runSchema},
        {"count", "FILE TABLE", 2, "count the rows of a table", runCount},
        {"export", "FILE TABLE", 2, "write a table as CSV (UTF-8) to standard output", runExport},
        {"info", "FILE", 1, "show the file's format, size, whether a password is set, and its sort orders", runInfo},
        {"create", "FILE --schema SCHEMA_FILE", 3, "create a new database file from a schema (with the password, if given)",
         runCreate},
        {"import", "FILE TABLE CSV_FILE", 3, "add the rows of a CSV file (as export writes it) to a table, all or none",
         runImport},
        {"clear", "FILE TABLE", 2, "delete every row of a table", runClear},
        {"check", "FILE", 1, "check the file's consistency; exit 0 only when consistent", runCheck},
        {"compact", "FILE", 1, "rewrite the file without its free pages and deleted rows (all or nothing)", runCompact},
    };
    return list;
}

int runTool(const std::vector<std::string>& argv, std::ostream& out, std::ostream& err)
{
    // The environment supplies the default; a --password-file anywhere replaces it, and a later
    // one replaces an earlier one.
    std::optional<std::string> password = tool_system::environmentVariable("TAOLIN_DB_PASSWORD");
    std::vector<std::string> rest;
    for (size_t i = 0; i < argv.size(); ++i) {
        if (argv[i] == "--password-file") {
            if (i + 1 >= argv.size()) {
                err << "taolin-db: --password-file needs a file name\n";
                return 2;
            }
            password = readPasswordFile(argv[++i], err);
            if (!password)
                return 2;
        } else if (argv[i] == "--help" || argv[i] == "-h") {
            // --help anywhere prints usage to out and exits 0, unless an earlier --password-file
            // already failed.
            printUsage(out);
            return 0;
        } else {
            rest.push_back(argv[i]);
        }
    }
    if (rest.empty()) {
        printUsage(err);
        return 2;
    }
    for (const Command& c : commands()) {
        if (rest[0] != c.name)
            continue;
        // "count db.mdb" leaves rest = {count, db.mdb}: 1 argument against 2, so usage and exit 2.
        if (rest.size() - 1 != c.argumentCount) {
            err << "taolin-db: usage: taolin-db " << c.name << " " << c.arguments << "\n";
            return 2;
        }
        // The command name is dropped, so args[0] is FILE for every command.
        Invocation inv{std::vector<std::string>(rest.begin() + 1, rest.end()), password, out, err};
        return c.run(inv);
    }
    err << "taolin-db: unknown command " << rest[0] << "\n";
    printUsage(err);
    return 2;
}

} // namespace taolin_db
