// What an editor costs on tables the organisation may grow into: a record cursor opened
// on a data sheet of 10,000, 100,000 and 1,000,000 rows (with memos, every tenth long
// enough to live on long-value pages), moved to the last row and back to the first, then
// walked from the first row to the last with moveNext (reading one field on each), against
// `taolin-db export` of the same table.
//   record_cursor_bench TAOLIN_DB_BINARY [LARGEST_ROW_COUNT]
// Each file is measured once it has settled (its times two seconds old, as a member's
// data.mdb is when an editor opens it). Each measurement runs in a process of its own, so
// its peak memory (the child's maximum resident set) is its own. Prints times and peaks
// per size, and the processor time (user + system) of the walk and the export, which
// varies less on a shared machine; asserts nothing. Build in Release.
#include "db/DBConnection.h"
#include "db/RecordSet.h"
#include "jet/FileCreator.h"
#include "jet/SchemaParser.h"

#include <QDate>
#include <QString>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <thread>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double cpuSeconds(const rusage& usage)
{
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double cpuSecondsSoFar()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return cpuSeconds(usage);
}

const char* const kSchema = "CREATE TABLE ansa (项目 TEXT(255), 提出日期 DATETIME, 数字代号 TEXT(50), 部门代号 DOUBLE, "
                            "确定 BIT, 提出人 TEXT(50), 分类 TEXT(50), 详细 MEMO);";

// Row i of the sheet: its texts, and its date as days from 2018-08-10 plus hours.
struct SheetRow {
    QString item, code, proposer, details;
    int day, hour;
    double number;
    bool confirmed;
};

SheetRow sheetRow(int i)
{
    static const char* proposers[] = {"张伟", "王芳", "李娜", "Liu Yang", "陈静", "赵磊"};
    QString details = QStringLiteral("第%1条：场地与时间待定。").arg(i);
    if (i % 10 == 0)
        for (int k = 0; k < 40; ++k)
            details += QStringLiteral("会议记录 line %1; ").arg(k);
    return {QStringLiteral("项目 %1").arg(i), QStringLiteral("KA-%1").arg(i % 997), QString::fromUtf8(proposers[i % 6]),
            details, i % 3000, i % 24, i * 0.25, i % 2 == 0};
}

constexpr double k2018_08_10 = 43322.0;
// The engine's one-pass file writer keeps a file within what one global usage map
// describes; rows beyond this many go in through taolin-db import.
constexpr int kRowsWrittenAtOnce = 250000;

// Child: writes a file with rows rows in ansa.
int makeFile(const std::string& tool, const std::string& path, int rows)
{
    auto tables = jet::parseSchema(kSchema);
    if (!tables)
        return 1;
    jet::NewDatabase database;
    database.tables.push_back({std::move(tables.value()[0]), {}, 0});
    const int first = std::min(rows, kRowsWrittenAtOnce);
    for (int i = 0; i < first; ++i) {
        const SheetRow r = sheetRow(i);
        database.tables[0].rows.push_back(
            {jet::Value(r.item.toStdU16String()), jet::Value(jet::DateTime{k2018_08_10 + r.day + r.hour / 24.0}),
             jet::Value(r.code.toStdU16String()), jet::Value(r.number), jet::Value(r.confirmed),
             jet::Value(r.proposer.toStdU16String()), jet::Value(std::u16string(u"出版")),
             jet::Value(r.details.toStdU16String())});
    }
    auto written = jet::writeDatabaseFile(path, database);
    if (!written) {
        std::fprintf(stderr, "%s\n", written.error().c_str());
        return 1;
    }
    if (rows == first)
        return 0;
    const std::string csvPath = path + ".csv";
    {
        std::ofstream csv(csvPath);
        csv.precision(17);
        csv << "项目,提出日期,数字代号,部门代号,确定,提出人,分类,详细\r\n";
        for (int i = first; i < rows; ++i) {
            const SheetRow r = sheetRow(i);
            const QDate date = QDate(2018, 8, 10).addDays(r.day);
            csv << '"' << r.item.toStdString() << "\","
                << date.toString(QStringLiteral("yyyy-MM-dd")).toStdString() << ' '
                << QStringLiteral("%1:00:00").arg(r.hour, 2, 10, QLatin1Char('0')).toStdString() << ",\""
                << r.code.toStdString() << "\"," << r.number << ',' << (r.confirmed ? 1 : 0) << ",\""
                << r.proposer.toStdString() << "\",\"出版\",\"" << r.details.toStdString() << "\"\r\n";
        }
    }
    const std::string command = "'" + tool + "' import '" + path + "' ansa '" + csvPath + "' >/dev/null";
    const int status = std::system(command.c_str());
    fs::remove(csvPath);
    return status == 0 ? 0 : 1;
}

// Child: opens a connection and a cursor on ansa as an editor does, moves to the last
// row and back, walks every row; writes "open-seconds move-seconds walk-seconds
// walk-cpu-seconds count" to out.
int measureCursor(const std::string& path, const std::string& out)
{
    auto start = Clock::now();
    db::DBConnection connection;
    db::RecordSet records;
    records.bindConnection(connection);
    if (!connection.openAccess(QString::fromStdString(path), QString()) || !records.open("ansa", db::RecordSet::TableName))
        return 1;
    const double opened = secondsSince(start);
    start = Clock::now();
    std::string text;
    records.moveLast();
    records.readText(u"详细", text);
    records.moveFirst();
    records.readText(u"详细", text);
    const double moved = secondsSince(start);
    start = Clock::now();
    const double cpuBefore = cpuSecondsSoFar();
    size_t characters = 0;
    for (records.moveFirst(); records.position() >= 0; records.moveNext()) {
        records.readText(u"项目", text);
        characters += text.size();
    }
    const double walked = secondsSince(start);
    const double walkCpu = cpuSecondsSoFar() - cpuBefore;
    if (characters == 0)
        return 1;
    std::ofstream(out) << opened << ' ' << moved << ' ' << walked << ' ' << walkCpu << ' ' << records.recordCount()
                       << '\n';
    return 0;
}

struct Run {
    double seconds = 0;
    double cpuSeconds = 0;
    double peakMiB = 0;
    bool ok = false;
};

// Runs argv with standard output to /dev/null; its wall time and peak memory.
Run run(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t pid = 0;
    Run result;
    if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) == 0) {
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        result.seconds = secondsSince(start);
        result.cpuSeconds = cpuSeconds(usage);
        result.peakMiB = usage.ru_maxrss / 1024.0;
        result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    posix_spawn_file_actions_destroy(&actions);
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::string(argv[1]) == "--make")
        return makeFile(argv[2], argv[3], std::atoi(argv[4]));
    if (argc == 4 && std::string(argv[1]) == "--cursor")
        return measureCursor(argv[2], argv[3]);
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: record_cursor_bench TAOLIN_DB_BINARY [LARGEST_ROW_COUNT]\n");
        return 2;
    }
    const std::string tool = argv[1];
    const int largest = argc == 3 ? std::atoi(argv[2]) : 1000000;
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    const fs::path dir = fs::temp_directory_path() / ("taolin-cursor-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);

    std::printf("%9s %8s | %9s %9s %9s %9s %10s | %9s %9s %10s | %11s %11s %9s\n", "rows", "file MiB", "open s",
                "move s", "walk s", "walk cpu", "peak MiB", "export s", "cpu", "peak MiB", "open/export",
                "walk/export", "cpu ratio");
    for (int rows = 10000; rows <= largest; rows *= 10) {
        const std::string file = (dir / ("sheet" + std::to_string(rows) + ".mdb")).string();
        const std::string figures = (dir / "figures").string();
        if (!run({self, "--make", tool, file, std::to_string(rows)}).ok) {
            std::fprintf(stderr, "could not write %s\n", file.c_str());
            return 1;
        }
        // A file whose times are under two seconds old is read a row at a time (its times
        // cannot yet tell a later write); a member's data.mdb is older when an editor opens.
        while (fs::file_time_type::clock::now() - fs::last_write_time(file) < std::chrono::milliseconds(2500))
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const Run cursor = run({self, "--cursor", file, figures});
        double opened = 0, moved = 0, walked = 0, walkCpu = 0;
        int count = 0;
        std::ifstream(figures) >> opened >> moved >> walked >> walkCpu >> count;
        const Run exported = run({tool, "export", file, "ansa"});
        if (!cursor.ok || !exported.ok || count != rows) {
            std::fprintf(stderr, "a run failed at %d rows (cursor saw %d)\n", rows, count);
            return 1;
        }
        std::printf("%9d %8.1f | %9.3f %9.4f %9.3f %9.3f %10.1f | %9.3f %9.3f %10.1f | %11.2f %11.2f %9.2f\n", rows,
                    static_cast<double>(fs::file_size(file)) / (1 << 20), opened, moved, walked, walkCpu,
                    cursor.peakMiB, exported.seconds, exported.cpuSeconds, exported.peakMiB,
                    opened / exported.seconds, walked / exported.seconds, walkCpu / exported.cpuSeconds);
        std::fflush(stdout);
        fs::remove(file);
    }
    fs::remove_all(dir);
    return 0;
}
