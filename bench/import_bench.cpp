// Inserting 10,000 rows: one `taolin-db import` into a fresh file against SQLite (the
// sqlite3 shell) inserting the same rows in one transaction, measured in the same run.
// Then the cost of text index keys: 10,000 names of eight characters, Latin or Chinese,
// imported with and without an index on them (best of three each); the difference is
// what the keys cost.
//   import_bench TAOLIN_DB_BINARY
// Prints the times and their ratios; asserts nothing.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr int kRows = 10000;

// Runs the command through the shell and returns its wall time, which includes the shell's and the
// tool's start. Any nonzero status prints the command and ends the whole program with status 1, so
// a failed step never yields a time.
double secondsOf(const std::string& command)
{
    auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Best of three imports of names into a fresh one-column table, indexed or not.
double nameImport(const std::string& tool, const fs::path& dir, bool chinese, bool indexed)
{
    static const std::u8string kHanzi = u8"陶林社会员张伟李娜王芳刘洋陈静杨帆赵磊黄敏周杰吴欣徐明孙丽";
    const std::string hanzi(kHanzi.begin(), kHanzi.end()); // 3 bytes a character
    // Treats every character as three UTF-8 bytes, so the count is the byte length over three and
    // character k starts at byte 3k.
    const size_t hanziCount = hanzi.size() / 3;
    {
        std::ofstream schema(dir / "names.sql");
        schema << "CREATE TABLE names (name TEXT(50));\n";
        if (indexed)
            schema << "CREATE INDEX by_name ON names (name);\n";
        std::ofstream csv(dir / "names.csv");
        csv << "name\r\n";
        for (int i = 0; i < kRows; ++i) {
            std::string name;
            // Eight characters come from n = i * 7919, which is divided by 3 after each one. For i
            // = 1, n is 7919 then 2639, giving 'p' (7919 % 26 = 15) then 'n' (2639 % 26 = 13).
            // Once n reaches 0, the rest are 'a' or the first Han character.
            for (int k = 0, n = i * 7919; k < 8; ++k, n /= 3)
                name += chinese ? hanzi.substr(size_t(n) % hanziCount * 3, 3) : std::string(1, char('a' + n % 26));
            // The row number is appended after the eight characters, so every name is distinct
            // even where the characters repeat.
            csv << '"' << name << i << "\"\r\n";
        }
    }
    const std::string mdb = (dir / "names.mdb").string();
    double best = 1e9;
    // Each run deletes the previous file and creates a fresh one. The creation is timed but that
    // time is discarded, so only the import counts toward the best.
    for (int run = 0; run < 3; ++run) {
        fs::remove(mdb);
        secondsOf("'" + tool + "' create '" + mdb + "' --schema '" + (dir / "names.sql").string() + "'");
        best = std::min(best, secondsOf("'" + tool + "' import '" + mdb + "' names '" + (dir / "names.csv").string() +
                                        "' >/dev/null"));
    }
    return best;
}

std::string rowText(int i)
{
    // Gives eight fields in column order. The day is not zero-padded, so i = 30 gives "2026-01-3".
    // The number prints with six decimals ("1.500000"), and the flag is i % 2.
    return "\"项目" + std::to_string(i) + "\",2026-01-" + std::to_string(1 + i % 28) + " 10:00:00,\"KA-" +
           std::to_string(i % 1000) + "\"," + std::to_string(i * 0.5) + "," + std::to_string(i % 2) +
           ",\"李安\",\"活动\",\"第" + std::to_string(i) + "条：场地与时间待定。\"";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: import_bench TAOLIN_DB_BINARY\n");
        return 2;
    }
    // The process id in the folder name keeps runs that happen at the same time apart.
    fs::path dir = fs::temp_directory_path() / ("taolin-import-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string columns = "项目,提出日期,数字代号,部门代号,确定,提出人,分类,详细";
    {
        std::ofstream schema(dir / "schema.sql");
        schema << "CREATE TABLE ansa (项目 TEXT(255), 提出日期 DATETIME, 数字代号 TEXT(50), 部门代号 DOUBLE, "
                  "确定 BIT, 提出人 TEXT(50), 分类 TEXT(50), 详细 MEMO);\n";
        std::ofstream csv(dir / "rows.csv");
        csv << columns << "\r\n";
        std::ofstream sql(dir / "rows.sql");
        // Uses SQLite's own types, and wraps all the inserts in one BEGIN…COMMIT.
        sql << "CREATE TABLE ansa (项目 TEXT, 提出日期 TEXT, 数字代号 TEXT, 部门代号 REAL, 确定 INTEGER, "
               "提出人 TEXT, 分类 TEXT, 详细 TEXT);\nBEGIN;\n";
        for (int i = 0; i < kRows; ++i) {
            std::string row = rowText(i);
            csv << row << "\r\n";
            // The same values as SQL literals: quotes become single quotes, the date a text.
            std::string values;
            bool inQuote = false;
            size_t field = 0;
            for (char c : row) {
                if (c == '"') {
                    values += '\'';
                    inQuote = !inQuote;
                } else {
                    if (c == ',' && !inQuote)
                        ++field;
                    values += c;
                }
            }
            // The date is the only unquoted field that starts ",2026-". A quote goes after its
            // comma and another before the next comma, giving ,'2026-01-2 10:00:00',.
            size_t d = values.find(",2026-");
            values.insert(d + 1, 1, '\'');
            values.insert(values.find(',', d + 1), 1, '\'');
            sql << "INSERT INTO ansa VALUES (" << values << ");\n";
        }
        sql << "COMMIT;\n";
    }
    const std::string tool = argv[1];
    const std::string mdb = (dir / "bench.mdb").string();
    secondsOf("'" + tool + "' create '" + mdb + "' --schema '" + (dir / "schema.sql").string() + "'");
    double ours = secondsOf("'" + tool + "' import '" + mdb + "' ansa '" + (dir / "rows.csv").string() + "' >/dev/null");
    // This time also covers the sqlite3 shell's start and the creation of the table in the new
    // file.
    double sqlite = secondsOf("sqlite3 '" + (dir / "bench.sqlite").string() + "' < '" + (dir / "rows.sql").string() + "'");
    std::printf("10000 rows in one import: taolin-db %.3f s, sqlite3 one transaction %.3f s, ratio %.2f\n", ours, sqlite,
                ours / sqlite);

    double seconds[2][2];
    for (int chinese = 0; chinese < 2; ++chinese)
        for (int indexed = 0; indexed < 2; ++indexed)
            seconds[chinese][indexed] = nameImport(tool, dir, chinese, indexed);
    // With and without the index, the same names are imported, so the gap is the cost of building
    // the keys.
    const double latinKeys = seconds[0][1] - seconds[0][0];
    const double chineseKeys = seconds[1][1] - seconds[1][0];
    std::printf("10000 names, import without / with a text index: Latin %.3f / %.3f s, Chinese %.3f / %.3f s\n",
                seconds[0][0], seconds[0][1], seconds[1][0], seconds[1][1]);
    // Turns the gap into microseconds per row: a 0.05 s gap over 10,000 rows prints 5.0 us.
    std::printf("index keys per row: Latin %.1f us, Chinese %.1f us, ratio %.2f\n", latinKeys / kRows * 1e6,
                chineseKeys / kRows * 1e6, chineseKeys / latinKeys);
    fs::remove_all(dir);
    return 0;
}
