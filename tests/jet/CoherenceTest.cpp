// What one connection reads while others change the file: every operation sees the file
// as the last commit before it left it, never a commit half done and never a page cached
// from before a change; a file renamed over the path, cut short or removed is met by the
// next operation without a crash.
#include "Commands.h"
#include "jet/FileCreator.h"
#include "jet/SchemaParser.h"
#include "jet/TableWriter.h"
#include "jet/Text.h"
#include "jet/WriterFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace jet;
namespace fs = std::filesystem;

namespace {

constexpr const char* kSchema = "CREATE TABLE t (n LONG, name TEXT(40), note MEMO)";

std::u16string nameOf(int n) { return u"row " + fromUtf8(std::to_string(n)); }

// Every seventh note is long enough for its own long-value page.
std::u16string noteOf(int n)
{
    std::u16string note = u"备注 " + fromUtf8(std::to_string(n));
    if (n % 7 == 0)
        for (int k = 0; k < 300; ++k)
            note += u" 陶林社" + fromUtf8(std::to_string(k));
    return note;
}

std::vector<Value> rowOf(int n) { return {int32_t(n), nameOf(n), noteOf(n)}; }

// A new file at path whose table t holds the rows first..last; extra tables come first,
// so t's definition sits on another page than in a file without them.
void createFile(const fs::path& path, int first, int last, const std::string& extraTables = "")
{
    auto tables = parseSchema(extraTables + kSchema);
    ASSERT_TRUE(tables) << tables.error();
    NewDatabase db;
    for (TableSpec& table : tables.value())
        db.tables.push_back(TableContent{std::move(table), {}, 0});
    for (int n = first; n <= last; ++n)
        db.tables.back().rows.push_back(rowOf(n));
    auto written = writeDatabaseFile(path, db);
    ASSERT_TRUE(written) << written.error();
}

// The rows first..last as `taolin-db import` reads them.
fs::path writeCsv(const fs::path& path, int first, int last)
{
    std::ofstream csv(path, std::ios::binary);
    csv << "n,name,note\r\n";
    for (int n = first; n <= last; ++n)
        csv << n << ",\"" << toUtf8(nameOf(n)) << "\",\"" << toUtf8(noteOf(n)) << "\"\r\n";
    return path;
}

// Runs `taolin-db ARGS` in a child process; gives its pid.
pid_t startTool(const std::vector<std::string>& args)
{
    const pid_t pid = fork();
    if (pid == 0) {
        std::ostringstream out, err;
        _exit(taolin_db::runTool(args, out, err));
    }
    return pid;
}

int waitFor(pid_t pid)
{
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The values of n in table order, after checking that every row is whole; empty with a
// failure recorded when a row is not.
Result<std::vector<int>> readNumbers(const Database& db)
{
    auto table = db.table(u"t");
    if (!table)
        return Error{table.error()};
    std::vector<int> numbers;
    std::string damage;
    auto scanned = db.scanRows(table.value(), [&](const Row& row) {
        const auto* n = std::get_if<int32_t>(&row.values.at(0));
        if (!n || row.values.at(1) != Value(nameOf(*n)) || row.values.at(2) != Value(noteOf(*n)))
            damage = "a damaged row after " + std::to_string(numbers.size()) + " rows";
        else
            numbers.push_back(*n);
        return damage.empty();
    });
    if (!scanned)
        return Error{scanned.error()};
    if (!damage.empty())
        return Error{damage};
    return numbers;
}

std::vector<int> range(int first, int last)
{
    std::vector<int> out;
    for (int n = first; n <= last; ++n)
        out.push_back(n);
    return out;
}

TEST(Coherence, ReaderInAnotherProcessSeesEachImportWholeOrNotAtAll)
{
    testsupport::TempDir dir;
    const fs::path file = dir.path() / "data.mdb";
    createFile(file, 0, 99);
    const fs::path first = writeCsv(dir.path() / "first.csv", 100, 2599);
    const fs::path second = writeCsv(dir.path() / "second.csv", 2600, 5099);
    auto db = Database::open(file, u"");
    ASSERT_TRUE(db) << db.error();

    const pid_t importer = fork();
    if (importer == 0) {
        std::ostringstream out, err;
        const int one = taolin_db::runTool({"import", file.string(), "t", first.string()}, out, err);
        _exit(one != 0 ? one : taolin_db::runTool({"import", file.string(), "t", second.string()}, out, err));
    }
    std::vector<size_t> seen;
    int status = -1;
    for (bool running = true; running;) {
        running = waitpid(importer, &status, WNOHANG) == 0; // one more look after it ended
        auto numbers = readNumbers(db.value());
        ASSERT_TRUE(numbers) << numbers.error();
        const size_t count = numbers->size();
        ASSERT_TRUE(count == 100 || count == 2600 || count == 5100) << "a reader saw " << count << " rows";
        EXPECT_EQ(numbers.value(), range(0, int(count) - 1));
        if (seen.empty() || seen.back() != count)
            seen.push_back(count);
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(seen.back(), 5100u);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
}

// Rows read under a mark and kept (the record cursor's page runs) stay good without a
// look at the file a row: a commit of this process ends them at once, another process's
// within PageFile::kLookAgainAfter.
TEST(Coherence, KeptRowsEndWithTheNextCommitOfAnyProcess)
{
    testsupport::TempDir dir;
    const fs::path file = dir.path() / "data.mdb";
    createFile(file, 0, 9);
    auto db = Database::open(file, u"");
    ASSERT_TRUE(db) << db.error();
    const TableDef table = db->table(u"t").value();
    // A mark is given once the file's times are old enough to tell a later write.
    auto settledMark = [&]() -> std::optional<uint64_t> {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline) {
            const std::vector<Row> located = db->locateRows(table).value();
            std::vector<RowPointer> locations;
            for (const Row& row : located)
                locations.push_back(row.location);
            auto read = db->readRows(table, locations);
            if (read && read->mark)
                return read->mark;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return std::nullopt;
    };

    std::optional<uint64_t> mark = settledMark();
    ASSERT_TRUE(mark);
    EXPECT_TRUE(db->unchangedSince(*mark));
    auto other = Database::open(file, u"");
    ASSERT_TRUE(other && insertRow(other.value(), u"t", rowOf(10)));
    EXPECT_FALSE(db->unchangedSince(*mark)) << "a commit of this process shows at once";

    ASSERT_TRUE(mark = settledMark());
    const fs::path csv = writeCsv(dir.path() / "more.csv", 11, 12);
    ASSERT_EQ(waitFor(startTool({"import", file.string(), "t", csv.string()})), 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (db->unchangedSince(*mark) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(db->unchangedSince(*mark)) << "another process's commit shows soon";
}

TEST(Coherence, NextOperationSeesEveryKindOfChange)
{
    struct Case {
        const char* what;
        std::function<void(const fs::path& file, const fs::path& dir)> change;
        std::optional<std::vector<int>> expected; // empty: the read fails cleanly
    };
    const Case cases[] = {
        {"a row inserted by another connection",
         [](const fs::path& file, const fs::path&) {
             auto other = Database::open(file, u"");
             ASSERT_TRUE(other && insertRow(other.value(), u"t", rowOf(10)));
         },
         range(0, 10)},
        {"rows imported by another process",
         [](const fs::path& file, const fs::path& dir) {
             const fs::path csv = writeCsv(dir / "more.csv", 10, 29);
             ASSERT_EQ(waitFor(startTool({"import", file.string(), "t", csv.string()})), 0);
         },
         range(0, 29)},
        {"the table cleared by another process",
         [](const fs::path& file, const fs::path&) { ASSERT_EQ(waitFor(startTool({"clear", file.string(), "t"})), 0); },
         std::vector<int>{}},
        {"a new file renamed over the path",
         [](const fs::path& file, const fs::path& dir) {
             createFile(dir / "fetched.mdb", 100, 104, "CREATE TABLE first (x LONG);");
             fs::rename(dir / "fetched.mdb", file);
         },
         range(100, 104)},
        {"a row changed in place, the file's time put back",
         [](const fs::path& file, const fs::path&) {
             const auto time = fs::last_write_time(file);
             std::fstream io(file, std::ios::binary | std::ios::in | std::ios::out);
             std::string bytes((std::istreambuf_iterator<char>(io)), std::istreambuf_iterator<char>());
             // The name is stored compressed (one byte a character) or as UTF-16.
             size_t digit = bytes.find("row 3");
             if (digit != std::string::npos)
                 digit += 4;
             else if ((digit = bytes.find(std::string("r\0o\0w\0 \0" "3\0", 10))) != std::string::npos)
                 digit += 8;
             ASSERT_NE(digit, std::string::npos);
             io.seekp(static_cast<std::streamoff>(digit));
             io.put('8'); // row 3 now carries the name of row 8, so it reads as damaged
             io.close();
             fs::last_write_time(file, time);
         },
         std::nullopt},
        {"the file cut to two pages", [](const fs::path& file, const fs::path&) { fs::resize_file(file, 8192); },
         std::nullopt},
        {"the file emptied", [](const fs::path& file, const fs::path&) { fs::resize_file(file, 0); }, std::nullopt},
        {"the file removed", [](const fs::path& file, const fs::path&) { fs::remove(file); }, std::nullopt},
    };
    // Files whose times are older than their clock's granularity: pages read from them
    // are kept from one operation to the next, which is what the changes must defeat.
    std::vector<std::unique_ptr<testsupport::TempDir>> dirs;
    for (size_t i = 0; i < std::size(cases); ++i) {
        dirs.push_back(std::make_unique<testsupport::TempDir>());
        createFile(dirs.back()->path() / "data.mdb", 0, 9);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const testsupport::TempDir& dir = *dirs[i];
        const fs::path file = dir.path() / "data.mdb";
        auto db = Database::open(file, u"");
        ASSERT_TRUE(db) << db.error();
        ASSERT_EQ(readNumbers(db.value()).value(), range(0, 9));

        c.change(file, dir.path());
        auto numbers = readNumbers(db.value());
        if (c.expected) {
            ASSERT_TRUE(numbers) << numbers.error();
            EXPECT_EQ(numbers.value(), *c.expected);
        } else {
            EXPECT_FALSE(numbers) << "read " << numbers->size() << " rows from pages that are no longer there";
        }
    }
}

} // namespace
