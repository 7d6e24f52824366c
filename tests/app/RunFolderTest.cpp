// Where the client runs: its own folder in the portable layout, else the member's folder
// with the first client.ini of that folder and the installed defaults.
#include "app/RunFolder.h"
#include "support/LocalServer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <filesystem>
#include <fstream>
#include <functional>

#ifndef _WIN32
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using testsupport::TempDir;

namespace {

QString text(const fs::path& path) { return QString::fromStdU16String(path.u16string()); }
// A path in one spelling for comparisons: Windows takes '/' and '\' alike between names.
QString same(const QString& path) { return QDir::cleanPath(QDir::fromNativeSeparators(path)); }
QString same(const fs::path& path) { return same(text(path)); }

#ifndef _WIN32
constexpr uid_t kNobody = 65534;

bool writeText(const char* file, const std::string& content)
{
    std::ofstream out(file);
    out << content;
    out.close();
    return static_cast<bool>(out);
}

// What work returns, computed in a child process (so it may change its identity and its
// mounts without touching the test's), handed back through a pipe.
std::string inChild(const std::function<std::string()>& work)
{
    int ends[2];
    if (pipe(ends) != 0)
        return {};
    const pid_t child = fork();
    if (child == 0) {
        close(ends[0]);
        const std::string answer = work();
        const bool written = write(ends[1], answer.data(), answer.size()) == ssize_t(answer.size());
        _exit(written ? 0 : 1);
    }
    close(ends[1]);
    std::string answer;
    char buffer[512];
    for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;)
        answer.append(buffer, size_t(n));
    close(ends[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? answer : std::string();
}
#endif

struct Layout {
    TempDir root;
    fs::path bin = root.path() / "usr" / "bin";
    fs::path user = root.path() / "home" / ".local" / "share" / "taolinshe";
    fs::path system = root.path() / "etc" / "client.ini";
    fs::path shared = root.path() / "usr" / "share" / "taolinshe" / "client.ini";

    Layout() { fs::create_directories(bin); }
    app::RunFolder choose() const { return app::chooseRunFolder(text(bin), text(user), {system, shared}); }
};

} // namespace

TEST(RunFolder, WritableFolderWithClientIniIsItsOwnRunFolder)
{
    Layout layout;
    layout.root.write("usr/bin/client.ini", "[package]\n");
    layout.root.write("usr/share/taolinshe/client.ini", "[package]\n");
    const app::RunFolder run = layout.choose();
    EXPECT_EQ(same(run.directory), same(layout.bin));
    EXPECT_EQ(same(run.settingsFile), same(layout.bin / "client.ini"));
    EXPECT_FALSE(fs::exists(layout.user)) << "a portable client makes no folder of the member's";
}

TEST(RunFolder, InstalledClientRunsInTheMembersFolderMadePrivate)
{
    Layout layout;
    const app::RunFolder run = layout.choose();
    EXPECT_EQ(same(run.directory), same(layout.user));
    EXPECT_EQ(run.settingsFile, QString()) << "no client.ini anywhere";
    ASSERT_TRUE(fs::is_directory(layout.user));
#ifndef _WIN32
    // Windows keeps access rights in lists of its own, which these modes do not show.
    EXPECT_EQ(fs::status(layout.user).permissions() & fs::perms::all, fs::perms::owner_all);
    fs::permissions(layout.user, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
#endif

    // A second start finds the folder as it is, and keeps what the member made of it.
    layout.root.write("home/.local/share/taolinshe/data.mdb", "x");
    EXPECT_EQ(same(layout.choose().directory), same(layout.user));
    EXPECT_TRUE(fs::exists(layout.user / "data.mdb"));
#ifndef _WIN32
    EXPECT_EQ(fs::status(layout.user).permissions() & fs::perms::all,
              fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
#endif
}

// The member's own folder lies in the user's local data folder: ~/.local/share on Linux
// (or $XDG_DATA_HOME), %LOCALAPPDATA% on Windows.
TEST(RunFolder, MembersFolderIsTaolinsheInTheUsersLocalDataFolder)
{
#ifdef _WIN32
    const QString base = qEnvironmentVariable("LOCALAPPDATA");
#else
    const QString base = qEnvironmentVariable("XDG_DATA_HOME", QDir::homePath() + QStringLiteral("/.local/share"));
#endif
    ASSERT_FALSE(base.isEmpty());
    EXPECT_EQ(QDir::cleanPath(app::userRunFolder()), QDir::cleanPath(QDir::fromNativeSeparators(base) + QStringLiteral("/taolinshe")));
}

TEST(RunFolder, FirstClientIniOfMembersFolderThenEtcThenShare)
{
    struct Case { const char* name; std::vector<const char*> present; const char* expected; };
    const Case cases[] = {
        {"only the one installed with the program", {"usr/share/taolinshe/client.ini"}, "usr/share/taolinshe/client.ini"},
        {"the machine's own before it", {"etc/client.ini", "usr/share/taolinshe/client.ini"}, "etc/client.ini"},
        {"the member's own before both",
         {"home/.local/share/taolinshe/client.ini", "etc/client.ini", "usr/share/taolinshe/client.ini"},
         "home/.local/share/taolinshe/client.ini"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Layout layout;
        for (const char* file : c.present)
            layout.root.write(file, "[package]\n");
        const app::RunFolder run = layout.choose();
        EXPECT_EQ(same(run.directory), same(layout.user));
        EXPECT_EQ(same(run.settingsFile), same(layout.root.path() / c.expected));
    }
}

// The folder rights below are POSIX ones: on Windows a folder's read-only mark does not
// stop writes (its access lists decide), and neither test's way of taking rights away
// exists there.
#ifndef _WIN32
namespace {

// The member's rights, as the test's rights are not when it runs as root (root writes into
// every folder whatever its mode): a child process that, under root, takes the identity of
// the system's "nobody" (65534) before it chooses. The layout is handed over to that
// account. The child's answer (the run folder chosen) comes back through a pipe; empty
// when the child could not become that account.
QString chooseAsMember(const Layout& layout)
{
    const bool root = geteuid() == 0;
    if (root) {
        EXPECT_EQ(chown(layout.root.path().c_str(), kNobody, kNobody), 0);
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(layout.root.path()))
            EXPECT_EQ(lchown(entry.path().c_str(), kNobody, kNobody), 0) << entry.path();
    }
    return QString::fromStdString(inChild([&] {
        if (root && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
            return std::string();
        return layout.choose().directory.toStdString();
    }));
}

} // namespace

TEST(RunFolder, ClientIniInAFolderTheMemberCannotWriteIsNotPortable)
{
    Layout layout;
    layout.root.write("usr/bin/client.ini", "[package]\n");
    fs::permissions(layout.bin, fs::perms::owner_read | fs::perms::owner_exec);
    const QString chosen = chooseAsMember(layout);
    fs::permissions(layout.bin, fs::perms::owner_all);
    ASSERT_FALSE(chosen.isEmpty()) << "the child could not take the member's rights";
    EXPECT_EQ(chosen, text(layout.user));
    EXPECT_TRUE(fs::is_directory(layout.user));
}

// A folder whose mode lets the member write but that takes no new file (as one whose
// Windows ACL denies it): a file system of its own with no inode left, mounted over bin/
// in a mount namespace of the child's own (a user namespace too when not root).
TEST(RunFolder, FolderThatTakesNoNewFileIsNotPortable)
{
    Layout layout;
    const std::string chosen = inChild([&] {
        const uid_t uid = geteuid();
        const gid_t gid = getegid();
        if (unshare(uid == 0 ? CLONE_NEWNS : CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return std::string("no namespace");
        if (uid != 0 && !(writeText("/proc/self/setgroups", "deny") &&
                          writeText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
                          writeText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")))
            return std::string("no namespace");
        // The root inode and client.ini are the only two.
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", layout.bin.c_str(), "tmpfs", 0, "nr_inodes=2,mode=0755") != 0)
            return std::string("no mount");
        layout.root.write("usr/bin/client.ini", "[package]\n");
        if (!fs::exists(layout.bin / "client.ini") || !QFileInfo(text(layout.bin)).isWritable())
            return std::string("no such folder");
        return layout.choose().directory.toStdString();
    });
    ASSERT_NE(chosen, "no namespace") << "this system lets no process make a mount namespace";
    ASSERT_NE(chosen, "no mount");
    ASSERT_NE(chosen, "no such folder") << "the folder must look writable and hold client.ini";
    EXPECT_EQ(QString::fromStdString(chosen), text(layout.user));
}
#endif
