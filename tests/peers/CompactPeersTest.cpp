// taolin-db compact, read back by the independent readers: every table (system tables
// too, for mdb-export) exports byte for byte as before, the file passes the check,
// keeps its password and encoding, and shrinks to about what a fresh file of the same
// rows takes.
#include "Commands.h"
#include "PeerCommands.h"
#include "jet/Check.h"
#include "jet/Database.h"
#include "jet/FileCreator.h"
#include "jet/JetFixtures.h"
#include "jet/SchemaParser.h"
#include "jet/TableWriter.h"
#include "jet/Text.h"
#include "support/LocalServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using namespace jet;

using peers::run;

// A reader that fails prints nothing: an empty export of a table would hide that.
std::string runOrMark(const std::string& command)
{
    const std::string out = run(command);
    return out.empty() ? "(failed)" : out;
}

int taolinDb(const std::vector<std::string>& args, std::string* printed = nullptr)
{
    std::ostringstream out, err;
    const int code = taolin_db::runTool(args, out, err);
    if (printed)
        *printed = out.str() + err.str();
    return code;
}

// What each reader prints for each table of the file: mdb-export for every table the
// catalog lists (system tables included), mdb-reader and taolin-db for the user tables.
std::map<std::string, std::string> exports(const fs::path& file, const std::string& password)
{
    std::map<std::string, std::string> out;
    const std::string source = std::getenv("TAOLIN_SOURCE_DIR") ? std::getenv("TAOLIN_SOURCE_DIR") : ".";
    std::istringstream all(run("mdb-tables -S -1 " + peers::quoted(file.string())));
    for (std::string table; std::getline(all, table);)
        if (!table.empty())
            out["mdb-export " + table] = runOrMark("mdb-export -b hex " + peers::quoted(file.string()) + " " + peers::quoted(table));
    auto db = Database::open(file, fromUtf8(password));
    EXPECT_TRUE(db) << db.error();
    if (!db)
        return out;
    for (const std::u16string& name : db->tableNames()) {
        const std::string table = toUtf8(name);
        out["mdb-reader " + table] = runOrMark("node " + peers::quoted(source + "/tests/peers/read-table.mjs") + " " +
                                         peers::quoted(file.string()) + " " + peers::quoted(table) + " " + password);
        std::string printed;
        EXPECT_EQ(taolinDb({"export", file.string(), table}, &printed), 0) << printed;
        out["taolin-db " + table] = printed;
    }
    return out;
}

// Compacts a copy and expects every reader to see exactly what it saw before.
void expectCompactKeepsEverything(const fs::path& file, const std::string& password)
{
    const auto before = exports(file, password);
    const DatabaseInfo info = Database::inspect(file).value();
    std::string printed;
    ASSERT_EQ(taolinDb({"compact", file.string()}, &printed), 0) << printed;
    EXPECT_TRUE(checkDatabase(file, fromUtf8(password))->consistent());
    const auto after = exports(file, password);
    ASSERT_EQ(after.size(), before.size());
    for (const auto& [what, text] : before) {
        EXPECT_EQ(after.at(what), text) << what;
        EXPECT_EQ(text.rfind("(failed)", 0), std::string::npos) << what << ": " << text.substr(0, 200);
    }
    const DatabaseInfo now = Database::inspect(file).value();
    EXPECT_EQ(now.hasPassword, info.hasPassword);
    EXPECT_EQ(now.encoded, info.encoded);
    EXPECT_EQ(now.codePage, info.codePage);
    EXPECT_EQ(now.created, info.created);
    EXPECT_LE(now.pageCount, info.pageCount);
    if (info.hasPassword) {
        EXPECT_FALSE(Database::open(file, u"wrong")) << "the password still guards the file";
    }
}

TEST(CompactPeers, AccessMadeFilesReadAsBefore)
{
    ASSERT_FALSE(jet_fixtures::dir().empty()) << "TAOLIN_FIXTURES/mdb not found";
    for (const jet_fixtures::Fixture& f : jet_fixtures::all()) {
        testsupport::TempDir dir;
        const fs::path copy = dir.path() / f.file;
        fs::copy_file(jet_fixtures::dir() / f.file, copy);
        fs::permissions(copy, fs::perms::owner_write, fs::perm_options::add);
        if (Database::inspect(copy)->version != Version::Jet4) {
            std::string printed;
            EXPECT_NE(taolinDb({"compact", copy.string()}, &printed), 0) << f.file << " (Jet 3 is only read)";
            continue;
        }
        SCOPED_TRACE(f.file);
        setenv("TAOLIN_DB_PASSWORD", f.password, 1);
        expectCompactKeepsEverything(copy, f.password);
        unsetenv("TAOLIN_DB_PASSWORD");
    }
}

const char* const kSchema = "CREATE TABLE notes (id COUNTER, title TEXT(60), amount LONG, note MEMO, PRIMARY KEY (id));"
                            "CREATE INDEX byTitle ON notes (title);"
                            "CREATE INDEX byAmount ON notes (amount DESC)";

std::vector<Value> noteRow(int i)
{
    // Memos of every storage form: inline, one long-value row, a chain of them.
    const size_t length = i % 7 == 0 ? 9000 : i % 3 == 0 ? 1500 : 20;
    return {Value(), fromUtf8("note " + std::to_string(i)), int32_t(i * 7 % 101),
            std::u16string(length, char16_t(u'甲' + i % 50))};
}

// A table that lived: rows added in several batches, every third deleted, memos grown,
// so pages are half empty, rows moved and long values freed. After compaction it reads
// as before and takes about what a fresh file of its rows takes.
TEST(CompactPeers, AWornTableShrinksToAFreshFilesSize)
{
    testsupport::TempDir dir;
    const fs::path file = dir.path() / "worn.mdb";
    auto tables = parseSchema(kSchema);
    ASSERT_TRUE(tables.ok()) << tables.error();
    NewDatabase created;
    created.tables.push_back({tables.value()[0], {}, 0});
    ASSERT_TRUE(writeDatabaseFile(file, created).ok());
    {
        Database db = Database::open(file, u"").value();
        for (int batch = 0; batch < 3; ++batch) {
            std::vector<std::vector<Value>> rows;
            for (int i = 0; i < 80; ++i)
                rows.push_back(noteRow(batch * 80 + i));
            auto added = insertRows(db, u"notes", rows);
            ASSERT_TRUE(added) << batch << ": " << added.error();
        }
        auto located = db.locateRows(db.table(u"notes").value());
        ASSERT_TRUE(located);
        for (size_t i = 0; i < located->size(); ++i) {
            const RowPointer at = located.value()[i].location;
            if (i % 3 == 1) {
                ASSERT_TRUE(deleteRow(db, u"notes", at));
            } else if (i % 5 == 0) {
                std::vector<Value> row = db.readRow(db.table(u"notes").value(), at).value()->values;
                row[3] = std::u16string(3000 + i, u'长');
                ASSERT_TRUE(updateRow(db, u"notes", at, row));
            }
        }
    }
    expectCompactKeepsEverything(file, "");

    // A fresh file of the same rows, in the same order, for the size.
    const fs::path fresh = dir.path() / "fresh.mdb";
    NewDatabase same;
    same.tables.push_back({tables.value()[0], {}, 0});
    {
        Database db = Database::open(file, u"").value();
        auto rows = db.readRows(db.table(u"notes").value());
        ASSERT_TRUE(rows);
        for (const Row& r : rows.value())
            same.tables[0].rows.push_back(r.values);
    }
    ASSERT_TRUE(writeDatabaseFile(fresh, same).ok());
    const double ratio = double(fs::file_size(file)) / double(fs::file_size(fresh));
    EXPECT_GT(ratio, 0.9) << fs::file_size(file) << " against " << fs::file_size(fresh);
    EXPECT_LT(ratio, 1.1) << fs::file_size(file) << " against " << fs::file_size(fresh);
}

} // namespace
