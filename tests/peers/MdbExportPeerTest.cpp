// Every table of every Access-made fixture must export from taolin-db as mdb-export
// (mdbtools) exports it, cell by cell.
#include "CsvImport.h"
#include "jet/Database.h"
#include "jet/JetFixtures.h"
#include "jet/Text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

using taolin_db::CsvCell;

// The quoted flag is what tells an unquoted empty field (NULL) from a quoted "" (empty text) once
// the CSV is parsed.
bool isNull(const CsvCell& cell) { return cell.text.empty() && !cell.quoted; }

// The records of a whole export; mdb-export ends lines with \n, taolin-db with \r\n.
std::vector<taolin_db::CsvRecord> records(const std::string& csv)
{
    // A parse failure is recorded as a test failure and yields no records, so the size comparisons
    // below fail instead of reading past the end.
    auto parsed = taolin_db::parseCsv(csv);
    EXPECT_TRUE(parsed.ok()) << parsed.error();
    return parsed.ok() ? std::move(parsed.value()) : std::vector<taolin_db::CsvRecord>{};
}

// Wraps the argument in single quotes for the shell; each embedded quote closes the string, adds
// an escaped quote and reopens it, so it's becomes 'it'\''s'.
std::string quoteArg(const std::string& s)
{
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Collects the whole output in 64 KiB reads; *status gets the pclose wait status, which is 0 only
// when the command exited 0, or -1 when popen fails, so status must not be null.
std::string run(const std::string& command, int* status)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) {
        *status = -1;
        return out;
    }
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    *status = pclose(p);
    return out;
}

// Succeeds only when strtod consumes the whole text: "3.5000" gives 3.5, while "3.5x" and "" are
// rejected and compare byte for byte.
bool parseNumber(const std::string& s, double& v)
{
    if (s.empty())
        return false;
    char* end = nullptr;
    v = std::strtod(s.c_str(), &end);
    return end == s.c_str() + s.size();
}

// Only formatting may differ: mdb-export writes currency with four decimals
// ("3.5000") and floating values in its own precision, taolin-db the shortest exact
// form; so numbers compare by value (Single to float precision), everything else
// byte for byte, and NULL (empty, unquoted) never equals the empty text ("").
bool sameCell(const CsvCell& ours, const CsvCell& theirs, jet::ColumnType type)
{
    if (isNull(ours) || isNull(theirs))
        return isNull(ours) == isNull(theirs);
    if (ours.text == theirs.text)
        return true;
    double a, b;
    if (type == jet::ColumnType::Text || type == jet::ColumnType::Memo || !parseNumber(ours.text, a) ||
        !parseNumber(theirs.text, b))
        return false;
    // The tolerance is relative above 1 and absolute below it: for a Single of 3.5 the values may
    // differ by 3.5e-6, for 0.2 by 1e-6.
    double tolerance = type == jet::ColumnType::Single ? 1e-6 : 1e-12;
    return std::fabs(a - b) <= tolerance * std::max(1.0, std::fabs(a));
}

TEST(MdbExportPeer, EveryFixtureTableExportsAsMdbExportDoes)
{
    REQUIRE_FIXTURES();
    int status = 0;
    // The shell builtin exits nonzero when mdb-export is not on the PATH, so a missing tool fails
    // here and not at each table.
    run("command -v mdb-export >/dev/null 2>&1", &status);
    ASSERT_EQ(status, 0) << "mdb-export (Debian mdbtools) is not installed";

    int tables = 0;
    for (const auto& f : jet_fixtures::all()) {
        const std::string path = (jet_fixtures::dir() / f.file).string();
        auto db = jet::Database::open(path, jet::fromUtf8(f.password));
        ASSERT_TRUE(db.ok()) << f.file << ": " << db.error();
        for (const auto& name16 : db->tableNames()) {
            const std::string name = jet::toUtf8(name16);
            SCOPED_TRACE(std::string(f.file) + " " + name);
            auto def = db->table(name16);
            ASSERT_TRUE(def.ok());
            // The password reaches the tool through its environment variable, quoted like every
            // other argument.
            std::string ours = run("TAOLIN_DB_PASSWORD=" + quoteArg(f.password) + " " + quoteArg(TAOLIN_DB_TOOL) +
                                       " export " + quoteArg(path) + " " + quoteArg(name),
                                   &status);
            ASSERT_EQ(status, 0);
            // Fixed date and time formats and hex binaries make those cells textually comparable
            // with taolin-db's output.
            std::string theirs = run("mdb-export -D '%Y-%m-%d %H:%M:%S' -T '%Y-%m-%d %H:%M:%S' -b hex " +
                                         quoteArg(path) + " " + quoteArg(name),
                                     &status);
            ASSERT_EQ(status, 0);
            const auto a = records(ours), b = records(theirs);
            ASSERT_EQ(a.size(), b.size());
            // One record more than the table's rows: the header line.
            ASSERT_EQ(a.size(), def->rowCount + 1);
            for (size_t r = 0; r < a.size(); ++r) {
                const auto& ourCells = a[r].cells;
                const auto& theirCells = b[r].cells;
                ASSERT_EQ(ourCells.size(), def->columns.size()) << "row " << r;
                ASSERT_EQ(theirCells.size(), def->columns.size()) << "row " << r;
                for (size_t c = 0; c < ourCells.size(); ++c)
                    EXPECT_TRUE(sameCell(ourCells[c], theirCells[c], r == 0 ? jet::ColumnType::Text : def->columns[c].type))
                        << "row " << r << " column " << jet::toUtf8(def->columns[c].name) << ": ours ["
                        << ourCells[c].text.substr(0, 200) << "] mdb-export [" << theirCells[c].text.substr(0, 200) << "]";
            }
            ++tables;
        }
    }
    // Keeps an empty fixture set from passing without comparing anything.
    EXPECT_GT(tables, 0);
}

} // namespace
