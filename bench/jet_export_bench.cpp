// Reading 100,000 rows: `taolin-db export` against `mdb-export` (with the options the peer
// tests compare against) on the same file, measured in the same run.
//   jet_export_bench TAOLIN_DB_BINARY [MDB_EXPORT_BINARY]
// The file is built once with `taolin-db create` and `taolin-db import`: text with Chinese
// and ASCII, whole and fractional numbers, dates, a flag, and memos of which every tenth
// is long enough to live on long-value pages. Each export runs three times into
// /dev/null; the best times and their ratio are printed. Asserts nothing; build in Release.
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

constexpr int kRows = 100000;
constexpr int kRuns = 3;

double secondsOf(const std::string& command)
{
    auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double bestOf(const std::string& command)
{
    double best = secondsOf(command);
    for (int i = 1; i < kRuns; ++i)
        best = std::min(best, secondsOf(command));
    return best;
}

std::string twoDigits(int n)
{
    return (n < 10 ? "0" : "") + std::to_string(n);
}

std::string rowText(int i)
{
    static const char* names[] = {"张伟", "王芳", "李娜", "Liu Yang", "陈静", "O'Brien, Anne", "赵磊", "黄敏"};
    static const char* departments[] = {"办公室", "活动部", "com", "财务部 (finance)"};
    std::string memo = "第" + std::to_string(i) + "条：场地与时间待定。";
    if (i % 10 == 0)
        for (int k = 0; k < 40; ++k)
            memo += "会议记录 line " + std::to_string(k) + "; ";
    return "\"" + std::string(names[i % 8]) + std::to_string(i) + "\",\"" + departments[i % 4] + "\"," +
           std::to_string(i) + "," + std::to_string(i * 0.25 - 1000) + ",20" + twoDigits(i % 30) + "-" +
           twoDigits(1 + i % 12) + "-" + twoDigits(1 + i % 28) + " " + twoDigits(i % 24) + ":" + twoDigits(i % 60) +
           ":00," + std::to_string(i % 2) + ",\"" + memo + "\"";
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: jet_export_bench TAOLIN_DB_BINARY [MDB_EXPORT_BINARY]\n");
        return 2;
    }
    fs::path dir = fs::temp_directory_path() / ("taolin-export-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    {
        std::ofstream schema(dir / "schema.sql");
        schema << "CREATE TABLE members (姓名 TEXT(100), 部门 TEXT(50), 编号 LONG, 余额 DOUBLE, 入会日期 DATETIME, "
                  "有效 BIT, 备注 MEMO);\n";
        std::ofstream csv(dir / "rows.csv");
        csv << "姓名,部门,编号,余额,入会日期,有效,备注\r\n";
        for (int i = 0; i < kRows; ++i)
            csv << rowText(i) << "\r\n";
    }
    const std::string tool = argv[1];
    const std::string mdbExport = argc == 3 ? argv[2] : "mdb-export";
    const std::string mdb = (dir / "bench.mdb").string();
    secondsOf("'" + tool + "' create '" + mdb + "' --schema '" + (dir / "schema.sql").string() + "'");
    double importSeconds = secondsOf("'" + tool + "' import '" + mdb + "' members '" + (dir / "rows.csv").string() + "' >/dev/null");
    std::printf("file: %d rows, %.1f MiB (import took %.2f s)\n", kRows,
                static_cast<double>(fs::file_size(mdb)) / (1 << 20), importSeconds);

    double ours = bestOf("'" + tool + "' export '" + mdb + "' members >/dev/null");
    double theirs = bestOf("'" + mdbExport + "' -D '%Y-%m-%d %H:%M:%S' -T '%Y-%m-%d %H:%M:%S' -b hex '" + mdb +
                           "' members >/dev/null");
    std::printf("export of %d rows, best of %d: taolin-db %.3f s, mdb-export %.3f s, ratio %.2f\n", kRows, kRuns, ours,
                theirs, ours / theirs);
    fs::remove_all(dir);
    return 0;
}
