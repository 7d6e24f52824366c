// Where the client runs: its own folder in the portable layout, else the member's folder
// with the first client.ini of that folder and the installed defaults.
#include "app/RunFolder.h"
#include "support/LocalServer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <filesystem>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using testsupport::TempDir;

namespace {

QString text(const fs::path& path) { return QString::fromStdU16String(path.u16string()); }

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
    EXPECT_EQ(run.directory, text(layout.bin));
    EXPECT_EQ(run.settingsFile, text(layout.bin / "client.ini"));
    EXPECT_FALSE(fs::exists(layout.user)) << "a portable client makes no folder of the member's";
}

TEST(RunFolder, InstalledClientRunsInTheMembersFolderMadePrivate)
{
    Layout layout;
    const app::RunFolder run = layout.choose();
    EXPECT_EQ(run.directory, text(layout.user));
    EXPECT_EQ(run.settingsFile, QString()) << "no client.ini anywhere";
    ASSERT_TRUE(fs::is_directory(layout.user));
#ifndef _WIN32
    // Windows keeps access rights in lists of its own, which these modes do not show.
    EXPECT_EQ(fs::status(layout.user).permissions() & fs::perms::all, fs::perms::owner_all);
    fs::permissions(layout.user, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
#endif

    // A second start finds the folder as it is, and keeps what the member made of it.
    layout.root.write("home/.local/share/taolinshe/data.mdb", "x");
    EXPECT_EQ(layout.choose().directory, text(layout.user));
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
        EXPECT_EQ(run.directory, text(layout.user));
        EXPECT_EQ(run.settingsFile, text(layout.root.path() / c.expected));
    }
}

TEST(RunFolder, ClientIniInAFolderTheMemberCannotWriteIsNotPortable)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows ignores the read-only mark of a folder; its access lists decide";
#else
    if (geteuid() == 0)
        GTEST_SKIP() << "root may write to every folder";
#endif
    Layout layout;
    layout.root.write("usr/bin/client.ini", "[package]\n");
    fs::permissions(layout.bin, fs::perms::owner_read | fs::perms::owner_exec);
    const app::RunFolder run = layout.choose();
    fs::permissions(layout.bin, fs::perms::owner_all);
    EXPECT_EQ(run.directory, text(layout.user));
    EXPECT_EQ(run.settingsFile, QString());
}
