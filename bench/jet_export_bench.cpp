// Reading 100,000 rows: `taolin-db export` against `mdb-export` (with the options the peer
// tests compare against) and against the npm package mdb-reader (through the peer tests'
// read-table.mjs) on the same file, measured in the same run; then `taolin-db check` and
// `taolin-db compact` of that file against the export of all its tables.
//   jet_export_bench [--compare OTHER_TAOLIN_DB] TAOLIN_DB_BINARY [MDB_EXPORT_BINARY [ROWS]]
// The file is built once with `taolin-db create` and `taolin-db import`: text with Chinese
// and ASCII, whole and fractional numbers, dates, a flag, and memos of which every tenth
// is long enough to live on long-value pages; a second table holds the first tenth of the
// rows. Each export runs three times into /dev/null; the best times, their ratios and the
// peak memory of taolin-db's export of each table are printed (the same peak for both
// tables means the export streams). Asserts nothing; build in Release.
// The start of the program alone (`taolin-db --help`) is timed too, and each export is
// also given without it: under wine the start is a fixed cost no code of ours changes.
//   jet_export_bench --compare OTHER_TAOLIN_DB TAOLIN_DB ...
// also times OTHER_TAOLIN_DB's export of the same file (the Windows build under wine, say)
// against TAOLIN_DB's, with and without each one's start, and checks they write the same bytes.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

int kRows = 100000;
constexpr int kRuns = 3;

struct Run {
    double seconds = 0;
    long peakKiB = 0;
};

// Runs a shell command; its time and the peak resident memory of its processes.
Run run(const std::string& command)
{
    auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    struct rusage usage = {};
    wait4(pid, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), usage.ru_maxrss};
}

Run bestOf(const std::string& command)
{
    Run best = run(command);
    for (int i = 1; i < kRuns; ++i) {
        const Run next = run(command);
        best.seconds = std::min(best.seconds, next.seconds);
        best.peakKiB = std::max(best.peakKiB, next.peakKiB);
    }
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

std::string shellQuoted(const std::string& s)
{
    return "'" + s + "'";
}

// A tool's export of a table, best of kRuns, and the start of the same program alone.
struct Export {
    Run run;
    double start = 0;
    double withoutStart() const { return run.seconds - start; }
};

Export timeExport(const std::string& tool, const std::string& mdb, const std::string& table)
{
    return {bestOf(tool + " export " + mdb + " " + table + " >/dev/null"), bestOf(tool + " --help >/dev/null 2>&1").seconds};
}

bool sameFiles(const fs::path& a, const fs::path& b)
{
    std::ifstream x(a, std::ios::binary), y(b, std::ios::binary);
    return std::equal(std::istreambuf_iterator<char>(x), std::istreambuf_iterator<char>(),
                      std::istreambuf_iterator<char>(y), std::istreambuf_iterator<char>());
}

} // namespace

int main(int argc, char** argv)
{
    std::string compared;
    if (argc >= 3 && std::string(argv[1]) == "--compare") {
        compared = argv[2];
        argc -= 2;
        argv += 2;
    }
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: jet_export_bench [--compare OTHER_TAOLIN_DB] TAOLIN_DB_BINARY [MDB_EXPORT_BINARY [ROWS]]\n");
        return 2;
    }
    if (argc == 4)
        kRows = std::atoi(argv[3]);
    fs::path dir = fs::temp_directory_path() / ("taolin-export-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    {
        const std::string columns = "(姓名 TEXT(100), 部门 TEXT(50), 编号 LONG, 余额 DOUBLE, 入会日期 DATETIME, 有效 BIT, 备注 MEMO);\n";
        std::ofstream schema(dir / "schema.sql");
        schema << "CREATE TABLE members " << columns << "CREATE TABLE few " << columns;
        std::ofstream csv(dir / "rows.csv"), few(dir / "few.csv");
        csv << "姓名,部门,编号,余额,入会日期,有效,备注\r\n";
        few << "姓名,部门,编号,余额,入会日期,有效,备注\r\n";
        for (int i = 0; i < kRows; ++i) {
            csv << rowText(i) << "\r\n";
            if (i < kRows / 10)
                few << rowText(i) << "\r\n";
        }
    }
    const std::string tool = shellQuoted(argv[1]);
    const std::string mdbExport = argc >= 3 ? shellQuoted(argv[2]) : "mdb-export";
    const std::string mdb = shellQuoted((dir / "bench.mdb").string());
    run(tool + " create " + mdb + " --schema " + shellQuoted((dir / "schema.sql").string()));
    const Run import = run(tool + " import " + mdb + " members " + shellQuoted((dir / "rows.csv").string()) + " >/dev/null");
    run(tool + " import " + mdb + " few " + shellQuoted((dir / "few.csv").string()) + " >/dev/null");
    std::printf("file: %d rows, %.1f MiB (import took %.2f s)\n", kRows,
                static_cast<double>(fs::file_size(dir / "bench.mdb")) / (1 << 20), import.seconds);

    const Export exported = timeExport(tool, mdb, "members");
    const Run& ours = exported.run;
    const Run oursFew = bestOf(tool + " export " + mdb + " few >/dev/null");
    const Run theirs =
        bestOf(mdbExport + " -D '%Y-%m-%d %H:%M:%S' -T '%Y-%m-%d %H:%M:%S' -b hex " + mdb + " members >/dev/null");
    std::printf("export of %d rows, best of %d: taolin-db %.3f s, mdb-export %.3f s, ratio %.2f\n", kRows, kRuns,
                ours.seconds, theirs.seconds, ours.seconds / theirs.seconds);
    std::printf("start of taolin-db alone (--help) %.3f s; its export without the start %.3f s\n", exported.start,
                exported.withoutStart());
    if (!compared.empty()) {
        const Export other = timeExport(shellQuoted(compared), mdb, "members");
        std::printf("compared: %s export %.3f s (%.2f x), start %.3f s, export without the start %.3f s (%.2f x)\n",
                    compared.c_str(), other.run.seconds, other.run.seconds / ours.seconds, other.start,
                    other.withoutStart(), other.withoutStart() / exported.withoutStart());
        run(tool + " export " + mdb + " members >" + shellQuoted((dir / "ours.csv").string()));
        run(shellQuoted(compared) + " export " + mdb + " members >" + shellQuoted((dir / "other.csv").string()));
        std::printf("compared: the same CSV bytes: %s\n", sameFiles(dir / "ours.csv", dir / "other.csv") ? "yes" : "NO");
    }
    const fs::path source = TAOLIN_SOURCE_DIR;
    if (fs::exists(source / "node_modules" / "mdb-reader")) {
        const Run reader =
            bestOf("node " + shellQuoted((source / "tests" / "peers" / "read-table.mjs").string()) + " " + mdb + " members >/dev/null");
        std::printf("mdb-reader %.3f s, ratio %.2f\n", reader.seconds, ours.seconds / reader.seconds);
    } else {
        std::printf("mdb-reader: not installed (npm ci in the source folder)\n");
    }
    std::printf("peak memory of taolin-db export: %ld KiB for %d rows, %ld KiB for %d rows\n", ours.peakKiB, kRows,
                oursFew.peakKiB, kRows / 10);

    // The check and the compaction read every table too: against the export of all tables.
    const Run check = run(tool + " check " + mdb + " >/dev/null");
    const std::string copy = shellQuoted((dir / "compacted.mdb").string());
    run("cp " + mdb + " " + copy);
    const Run compact = run(tool + " compact " + copy + " >/dev/null");
    const double all = ours.seconds + oursFew.seconds;
    std::printf("export of all tables %.3f s; check %.3f s (%.2f x), peak %ld KiB; compact %.3f s (%.2f x), peak %ld KiB, "
                "%.1f MiB after\n",
                all, check.seconds, check.seconds / all, check.peakKiB, compact.seconds, compact.seconds / all,
                compact.peakKiB, static_cast<double>(fs::file_size(dir / "compacted.mdb")) / (1 << 20));
    fs::remove_all(dir);
    return 0;
}
