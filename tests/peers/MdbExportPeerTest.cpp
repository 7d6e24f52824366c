// Every table of every Access-made fixture must export from taolin-db as mdb-export
// (mdbtools) exports it, cell by cell.
#include "jet/Database.h"
#include "jet/JetFixtures.h"
#include "jet/Text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

struct Cell {
    std::string text;
    bool quoted = false;
    bool isNull() const { return text.empty() && !quoted; }
};
using Csv = std::vector<std::vector<Cell>>;

// RFC 4180, accepting \n or \r\n line ends (mdb-export writes \n, taolin-db \r\n).
Csv parseCsv(const std::string& s)
{
    Csv rows;
    std::vector<Cell> row;
    Cell cell;
    size_t i = 0;
    bool rowStarted = false;
    while (i < s.size()) {
        char c = s[i];
        rowStarted = true;
        if (c == '"' && cell.text.empty() && !cell.quoted) {
            cell.quoted = true;
            for (++i; i < s.size(); ++i) {
                if (s[i] == '"') {
                    if (i + 1 < s.size() && s[i + 1] == '"') {
                        cell.text += '"';
                        ++i;
                    } else {
                        ++i;
                        break;
                    }
                } else {
                    cell.text += s[i];
                }
            }
        } else if (c == ',') {
            row.push_back(std::move(cell));
            cell = {};
            ++i;
        } else if (c == '\r' || c == '\n') {
            i += (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') ? 2 : 1;
            row.push_back(std::move(cell));
            rows.push_back(std::move(row));
            cell = {};
            row = {};
            rowStarted = false;
        } else {
            cell.text += c;
            ++i;
        }
    }
    if (rowStarted) {
        row.push_back(std::move(cell));
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string quoteArg(const std::string& s)
{
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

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
bool sameCell(const Cell& ours, const Cell& theirs, jet::ColumnType type)
{
    if (ours.isNull() || theirs.isNull())
        return ours.isNull() == theirs.isNull();
    if (ours.text == theirs.text)
        return true;
    double a, b;
    if (type == jet::ColumnType::Text || type == jet::ColumnType::Memo || !parseNumber(ours.text, a) ||
        !parseNumber(theirs.text, b))
        return false;
    double tolerance = type == jet::ColumnType::Single ? 1e-6 : 1e-12;
    return std::fabs(a - b) <= tolerance * std::max(1.0, std::fabs(a));
}

TEST(MdbExportPeer, EveryFixtureTableExportsAsMdbExportDoes)
{
    SKIP_WITHOUT_FIXTURES();
    int status = 0;
    run("command -v mdb-export >/dev/null 2>&1", &status);
    if (status != 0)
        GTEST_SKIP() << "mdb-export (Debian mdbtools) is not installed";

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
            std::string ours = run("TAOLIN_DB_PASSWORD=" + quoteArg(f.password) + " " + quoteArg(TAOLIN_DB_TOOL) +
                                       " export " + quoteArg(path) + " " + quoteArg(name),
                                   &status);
            ASSERT_EQ(status, 0);
            std::string theirs = run("mdb-export -D '%Y-%m-%d %H:%M:%S' -T '%Y-%m-%d %H:%M:%S' -b hex " +
                                         quoteArg(path) + " " + quoteArg(name),
                                     &status);
            ASSERT_EQ(status, 0);
            Csv a = parseCsv(ours), b = parseCsv(theirs);
            ASSERT_EQ(a.size(), b.size());
            ASSERT_EQ(a.size(), def->rowCount + 1);
            for (size_t r = 0; r < a.size(); ++r) {
                ASSERT_EQ(a[r].size(), def->columns.size()) << "row " << r;
                ASSERT_EQ(b[r].size(), def->columns.size()) << "row " << r;
                for (size_t c = 0; c < a[r].size(); ++c)
                    EXPECT_TRUE(sameCell(a[r][c], b[r][c], r == 0 ? jet::ColumnType::Text : def->columns[c].type))
                        << "row " << r << " column " << jet::toUtf8(def->columns[c].name) << ": ours ["
                        << a[r][c].text.substr(0, 200) << "] mdb-export [" << b[r][c].text.substr(0, 200) << "]";
            }
            ++tables;
        }
    }
    EXPECT_GT(tables, 0);
}

} // namespace
