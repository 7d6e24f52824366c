// Importing many small rows with `taolin-db import`: time and peak memory of
//   1. an import into a fresh table without indexes,
//   2. the same rows into a fresh table with two indexes (one text, one number),
//   3. the same rows again into that table after `clear`,
// and the size of the file after each step.
//   import_scale_bench TAOLIN_DB_BINARY [ROWS]     (ROWS: 1000000 unless given)
// Prints the figures and the ratios the engine aims at (indexed ÷ plain at most 3,
// cleared ÷ fresh within 1 ± 0.2, peak memory at most 200 MB); asserts nothing. Wall time
// and processor time (user + system) both: on a shared machine the second varies less.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

struct Run {
    double seconds = 0;
    double cpuSeconds = 0;
    double peakMiB = 0;
};

double seconds(const timeval& t)
{
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

// Runs a shell command as a child of its own, so its peak memory is its alone.
Run run(const std::string& command)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
        std::exit(1);
    }
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
            seconds(usage.ru_utime) + seconds(usage.ru_stime), double(usage.ru_maxrss) / 1024.0};
}

void print(const char* what, const Run& r, const fs::path& file)
{
    std::printf("%-32s %8.2f s  cpu %7.2f s  peak %7.1f MiB  file %7.1f MiB\n", what, r.seconds, r.cpuSeconds,
                r.peakMiB, double(fs::file_size(file)) / (1024.0 * 1024.0));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: import_scale_bench TAOLIN_DB_BINARY [ROWS]\n");
        return 2;
    }
    const std::string tool = argv[1];
    const long rows = argc == 3 ? std::atol(argv[2]) : 1000000;
    const fs::path dir = fs::temp_directory_path() / ("taolin-import-scale-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    {
        std::ofstream(dir / "plain.sql") << "CREATE TABLE t (id COUNTER, name TEXT(30), amount LONG, day DATETIME)";
        std::ofstream(dir / "indexed.sql") << "CREATE TABLE t (id COUNTER, name TEXT(30), amount LONG, day DATETIME);"
                                              "CREATE INDEX byName ON t (name); CREATE INDEX byAmount ON t (amount)";
        std::ofstream csv(dir / "rows.csv");
        csv << "name,amount,day\r\n";
        for (long i = 0; i < rows; ++i)
            csv << "\"member " << (i * 7919) % rows << "\"," << (i * 104729) % 100000 << ",2026-01-"
                << 1 + i % 28 << " 10:00:00\r\n";
    }
    const std::string csv = "'" + (dir / "rows.csv").string() + "'";
    auto create = [&](const char* schema, const fs::path& file) {
        run("'" + tool + "' create '" + file.string() + "' --schema '" + (dir / schema).string() + "'");
    };
    auto import = [&](const fs::path& file) { return run("'" + tool + "' import '" + file.string() + "' t " + csv + " >/dev/null"); };

    std::printf("%ld small rows (text, long, date), one import each\n", rows);
    const fs::path plain = dir / "plain.mdb", indexed = dir / "indexed.mdb";
    create("plain.sql", plain);
    const Run fresh = import(plain);
    print("fresh table, no index", fresh, plain);
    create("indexed.sql", indexed);
    const Run withIndexes = import(indexed);
    print("fresh table, two indexes", withIndexes, indexed);
    run("'" + tool + "' clear '" + plain.string() + "' t >/dev/null");
    const Run cleared = import(plain);
    print("cleared table, no index", cleared, plain);
    std::printf("two indexes / none: %.2f, cpu %.2f (aim: at most 3)\n", withIndexes.seconds / fresh.seconds,
                withIndexes.cpuSeconds / fresh.cpuSeconds);
    std::printf("cleared / fresh:    %.2f, cpu %.2f (aim: 0.8 to 1.2)\n", cleared.seconds / fresh.seconds,
                cleared.cpuSeconds / fresh.cpuSeconds);
    fs::remove_all(dir);
    return 0;
}
