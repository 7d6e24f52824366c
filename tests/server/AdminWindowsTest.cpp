// The administration panel and the announcement editor against real FTP servers on
// loopback: the main server with the settings file (each kind of FTP server in turn for
// publishing) and the test server.
#include "app/ProcessState.h"
#include "app/WindowManager.h"
#include "platform/Gbk.h"
#include "server/AdminPanelWindow.h"
#include "server/AnnouncementWindow.h"
#include "support/FtpServerKinds.h"
#include "support/LocalServer.h"
#include "support/TlsSettings.h"
#include "WindowTesting.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTest>
#include <memory>

namespace {

using platform::BoxKind;
using testsupport::FtpKind;
using testsupport::FtpServer;
using testsupport::FtpUser;
using testsupport::TempDir;
using testsupport::readFile;

std::string gbk(const QString& text) { return platform::toGbk(text); }

// The settings file with all four keys, as a download leaves it.
std::string settingsFile(const QString& updata, const QString& haveinf, const QString& theinf, const QString& noinf)
{
    return gbk("[Setup]\r\nupdata=" + updata + "\r\nhaveinf=" + haveinf + "\r\ntheinf=" + theinf + "\r\nnoinf=" + noinf
               + "\r\n");
}

const std::string kServerCopy = settingsFile("true", "false", "", "false");

// What the server holds after a publish: the local copy, its own copy as before, or the
// first bytes of the local copy that a server kept of an upload it answered for whole.
enum class ServerCopy { New, Old, Cut };

} // namespace

Q_DECLARE_METATYPE(testsupport::FtpKind)
Q_DECLARE_METATYPE(testsupport::FtpServerOptions)
Q_DECLARE_METATYPE(ServerCopy)

class AdminWindowsTest : public QObject {
    Q_OBJECT

private:
    TempDir runDirectory_, mainRoot_, testRoot_;
    std::unique_ptr<FtpServer> main_, test_;
    app::ProcessState state_;
    std::unique_ptr<taolin_test::ScriptedDesktop> desktop_;
    std::unique_ptr<app::WindowManager> windows_;
    QStringList opened_;

    std::filesystem::path localCopy() const { return runDirectory_.path() / "setup_files.ini"; }
    std::filesystem::path serverCopy() const { return mainRoot_.path() / "WEB/setup_files.ini"; }

    // The main server of a kind, with one account of the given rights.
    void startMainServer(FtpKind kind = FtpKind::Pyftpdlib, const std::string& permissions = "elradfmwMT",
                         const testsupport::FtpServerOptions& options = {})
    {
        const FtpUser user = testsupport::ftpUser(kind, "main-pass", mainRoot_.path(), permissions);
        main_ = testsupport::startFtpServer(kind, user, options);
        QVERIFY2(main_->running(), main_->error().c_str());
        state_.settings.mainFtpHost = main_->host();
        state_.settings.mainFtpAccount = user.name;
        testsupport::setMainFtpTls(state_.settings, kind);
    }

    app::Window* openPanel() { return windows_->open(QStringLiteral("AdminPanelWindow")); }

    app::Window* openAnnouncement() { return windows_->open(QStringLiteral("AnnouncementWindow")); }

    QList<taolin_test::ScriptedDesktop::Box> press(app::Window& window, const char* label)
    {
        desktop_->boxes.clear();
        taolin_test::press(window, QString::fromUtf8(label));
        return desktop_->boxes;
    }

    void expectBox(const QList<taolin_test::ScriptedDesktop::Box>& boxes, BoxKind kind, const QString& text,
                   const QString& title = QStringLiteral("Mirt Tessel TaoLinShe"))
    {
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].kind, kind);
        QCOMPARE(boxes[0].text, text);
        QCOMPARE(boxes[0].title, title);
    }

    // Names in WEB/ on the main server: a publish leaves no temporary file behind.
    QStringList serverFolder() const
    {
        QStringList names;
        for (const auto& entry : std::filesystem::directory_iterator(mainRoot_.path() / "WEB"))
            names << QString::fromStdString(entry.path().filename().string());
        names.sort();
        return names;
    }

private slots:
    void init()
    {
        for (const auto& dir : {runDirectory_.path(), mainRoot_.path(), testRoot_.path()}) {
            std::filesystem::remove_all(dir);
            std::filesystem::create_directories(dir);
        }
        mainRoot_.write("WEB/setup_files.ini", kServerCopy);
        state_ = app::ProcessState{};
        state_.runDirectory = QString::fromStdString(runDirectory_.path().string());
        state_.settings.mainFtpPassword = "main-pass";
        state_.currentMember.account = QStringLiteral("admin");
        startMainServer();
        test_ = std::make_unique<FtpServer>(std::vector<FtpUser>{{"tester", "test-pass", testRoot_.path()}});
        QVERIFY2(test_->running(), test_->error().c_str());
        state_.settings.testFtpHost = test_->host();
        state_.settings.testFtpAccount = "tester";
        state_.settings.testFtpPassword = "test-pass";

        desktop_ = std::make_unique<taolin_test::ScriptedDesktop>();
        windows_ = std::make_unique<app::WindowManager>(state_);
        windows_->define<server::AdminPanelWindow>();
        windows_->define<server::AnnouncementWindow>();
        // Windows the panel opens that belong to other parts of the client.
        taolin_test::defineStandIns(*windows_, {"PackageWizardWindow", "MemberEditorWindow"});
        opened_.clear();
        connect(windows_.get(), &app::WindowManager::opened, this, [this](app::Window* window) {
            opened_ << window->name();
            if (window->name() == QLatin1String("PackageWizardWindow"))
                window->requestClose(); // answered from inside its modal loop
        });
    }

    void cleanup()
    {
        windows_.reset();
        desktop_.reset();
        main_.reset();
        test_.reset();
    }

    void panelOpensWithTheLocalVersionMarker()
    {
        runDirectory_.write("setup_files.ini", settingsFile("版本2", "false", "", "false"));
        app::Window* panel = openPanel();
        QVERIFY(panel);
        QCOMPARE(panel->size(), QSize(536, 272));
        QCOMPARE(panel->text(QStringLiteral("编辑框1")), QStringLiteral("版本2"));
        QCOMPARE(panel->alphaHistory().first(), 10);
        QCOMPARE(panel->text(QStringLiteral("Tile")), QStringLiteral("内部管理与管理员项目"));
    }

    void panelOpensOtherWindows()
    {
        app::Window* panel = openPanel();
        press(*panel, "透明标签5"); // 成员管理, non-modal
        QCOMPARE(opened_, (QStringList{"AdminPanelWindow", "MemberEditorWindow"}));
        QVERIFY(windows_->find(QStringLiteral("MemberEditorWindow")));
        press(*panel, "透明标签9"); // 导出数据库, modal, in export mode
        QCOMPARE(state_.wizardMode, 95);
        QCOMPARE(opened_.last(), QStringLiteral("PackageWizardWindow"));
        QVERIFY(!windows_->find(QStringLiteral("PackageWizardWindow")));
        taolin_test::whenOpened(*windows_, "AnnouncementWindow", [](app::Window& w) { w.requestClose(); });
        press(*panel, "透明标签10"); // 发布公告, modal
        QCOMPARE(opened_.last(), QStringLiteral("AnnouncementWindow"));
        QVERIFY(!windows_->find(QStringLiteral("AnnouncementWindow")));
        press(*panel, "透明标签4"); // X
        QVERIFY(panel->isClosing());
        QVERIFY(desktop_->boxes.isEmpty());
    }

    // The three writing entries change the local copy only, then show the run directory.
    void localWritesThenTheRunDirectory()
    {
        runDirectory_.write("setup_files.ini", kServerCopy);
        app::Window* panel = openPanel();
        panel->control<QLineEdit>(QStringLiteral("编辑框1"))->setText(QStringLiteral("新版"));
        press(*panel, "透明标签1"); // 发布程序更新摘要
        QCOMPARE(readFile(localCopy()), settingsFile("新版", "false", "", "false"));
        press(*panel, "透明标签8"); // 禁止成员发布反馈信息
        QCOMPARE(readFile(localCopy()), settingsFile("新版", "false", "", "true"));
        press(*panel, "透明标签3"); // 允许成员发布反馈信息
        QCOMPARE(readFile(localCopy()), settingsFile("新版", "false", "", "false"));
        QCOMPARE(desktop_->shellOpened, QStringList(3, state_.runDirectory));
        QVERIFY(desktop_->boxes.isEmpty());
        QCOMPARE(readFile(serverCopy()), kServerCopy);
        QVERIFY2(main_->log().empty(), "nothing is uploaded");
    }

    void connectionTests()
    {
        app::Window* panel = openPanel();
        QList<QDateTime> readings = {QDateTime(QDate(2026, 1, 5), QTime(10, 59, 59, 900)),
                                     QDateTime(QDate(2026, 1, 5), QTime(11, 0, 2, 100))};
        static_cast<server::AdminPanelWindow*>(panel)->setClock([&readings] { return readings.takeFirst(); });
        expectBox(press(*panel, "透明标签6"), BoxKind::Information,
                  QStringLiteral("#2服务器连接服务器成功\r\n用时：3 秒"), QStringLiteral("Mirt System"));
        QVERIFY(readings.isEmpty());

        readings = {QDateTime(QDate(2026, 1, 5), QTime(10, 0, 0)), QDateTime(QDate(2026, 1, 5), QTime(10, 0, 0, 999))};
        expectBox(press(*panel, "透明标签7"), BoxKind::Information,
                  QStringLiteral("#1服务器连接服务器成功\r\n用时：0 秒"), QStringLiteral("Mirt System"));
        // The test server's login is now the process's connection: transfers go there.
        testRoot_.write("probe.txt", "on the test server");
        QVERIFY(state_.transfers().ftpDownloadFile("probe.txt", QString::fromStdString((runDirectory_.path() / "p").string())));

        state_.settings.testFtpPassword = "wrong";
        readings = {QDateTime::currentDateTime()};
        expectBox(press(*panel, "透明标签7"), BoxKind::Warning, QStringLiteral("#1服务器连接服务器失败"),
                  QStringLiteral("Mirt System"));
        QVERIFY(!state_.transfers().hasFtpConnection());
        state_.settings.mainFtpHost = "127.0.0.1:1";
        readings = {QDateTime::currentDateTime()};
        expectBox(press(*panel, "透明标签6"), BoxKind::Warning, QStringLiteral("#2服务器连接服务器失败"),
                  QStringLiteral("Mirt System"));
    }

    void announcementLayout()
    {
        app::Window* editor = openAnnouncement();
        QCOMPARE(editor->size(), QSize(608, 360));
        QCOMPARE(editor->text(QStringLiteral("编辑框1")), QString());
        QCOMPARE(editor->alphaHistory().first(), 10);
        press(*editor, "透明标签2"); // 退出
        QVERIFY(editor->isClosing());
    }

    // The whole local file goes up: what the panel changed locally goes with it.
    void publishAndWithdrawByteForByte()
    {
        runDirectory_.write("setup_files.ini", kServerCopy);
        openPanel();
        press(*windows_->find(QStringLiteral("AdminPanelWindow")), "透明标签8"); // 禁止成员发布反馈信息
        app::Window* editor = openAnnouncement();
        editor->control<QPlainTextEdit>(QStringLiteral("编辑框1"))->setPlainText(QStringLiteral("周六停电\n请提前保存"));
        expectBox(press(*editor, "透明标签1"), BoxKind::Information, QStringLiteral("信息发布成功！"));
        const std::string published = settingsFile("true", "true", "周六停电\r\n请提前保存", "true");
        QCOMPARE(readFile(serverCopy()), published);
        QCOMPARE(readFile(localCopy()), published);
        QCOMPARE(serverFolder(), QStringList{"setup_files.ini"});
        QVERIFY(!editor->isClosing());

        expectBox(press(*editor, "透明标签3"), BoxKind::Information, QStringLiteral("信息发布成功！"));
        // Only the first line of a value is replaced; the second line of the old
        // announcement stays in the file as a line without a key.
        QCOMPARE(readFile(serverCopy()), settingsFile("true", "false", "\r\n请提前保存", "true"));
        QCOMPARE(serverFolder(), QStringList{"setup_files.ini"});
    }

    void publishOnEveryKindOfServer_data()
    {
        using Options = testsupport::FtpServerOptions;
        QTest::addColumn<FtpKind>("kind");
        QTest::addColumn<QString>("permissions");
        QTest::addColumn<Options>("options");
        QTest::addColumn<ServerCopy>("copyLeft");
        QTest::addColumn<int>("temporaryFilesLeft");
        const QString all = "elradfmwMT";
        const Options plain;
        const ServerCopy stored = ServerCopy::New, kept = ServerCopy::Old;
        QTest::newRow("pyftpdlib") << FtpKind::Pyftpdlib << all << plain << stored << 0;
        QTest::newRow("vsftpd") << FtpKind::Vsftpd << all << plain << stored << 0;
        QTest::newRow("ProFTPD") << FtpKind::Proftpd << all << plain << stored << 0;
        QTest::newRow("vsftpd, TLS required") << FtpKind::VsftpdTls << all << plain << stored << 0;
        QTest::newRow("ProFTPD, TLS required") << FtpKind::ProftpdTls << all << plain << stored << 0;
        QTest::newRow("Windows-style rename") << FtpKind::WindowsRename << all << plain << stored << 0;
        QTest::newRow("no rename right") << FtpKind::Pyftpdlib << "elradmwMT" << plain << stored << 0;
        QTest::newRow("no rename right, vsftpd") << FtpKind::Vsftpd << "elradmwMT" << plain << stored << 0;
        QTest::newRow("no delete right") << FtpKind::Pyftpdlib << "elrafmwMT" << plain << stored << 0;
        QTest::newRow("no delete right, Windows-style rename") << FtpKind::WindowsRename << "elrafmwMT" << plain << stored << 1;
        QTest::newRow("neither rename nor delete right") << FtpKind::Pyftpdlib << "elramwMT" << plain << stored << 1;
        QTest::newRow("421 at RNFR") << FtpKind::Closes421AtRename << all << plain << kept << 0;
        QTest::newRow("upload cut halfway") << FtpKind::Pyftpdlib << all << Options{.dropUploadAfter = 20} << kept << 0;
        QTest::newRow("read-only account") << FtpKind::Pyftpdlib << "elr" << plain << kept << 0;
        QTest::newRow("read-only account, vsftpd") << FtpKind::Vsftpd << "elr" << plain << kept << 0;
        // Between the DELE of the server copy and the rename that follows, the server
        // holds the settings under the temporary name only: the rename is made again.
        QTest::newRow("421 at the rename after DELE") << FtpKind::WindowsRename << all << Options{.afterDele = "421"}
                                                      << stored << 0;
        QTest::newRow("drop at the rename after DELE") << FtpKind::WindowsRename << all << Options{.afterDele = "drop"}
                                                       << stored << 0;
        QTest::newRow("no answer to the rename after DELE")
            << FtpKind::WindowsRename << all << Options{.afterDele = "silent"} << stored << 0;
        QTest::newRow("421 at both renames after DELE")
            << FtpKind::WindowsRename << all << Options{.afterDele = "421", .afterDeleTimes = 2} << stored << 0;
        // Uploads answered 226, but only 10 bytes of them on the disk: the temporary file is
        // not renamed over the server copy, and an upload straight onto it is a failure.
        const Options shortUploads{.shortUploads = 10}, shortReplacements{.shortUploads = 10, .shortReplacementsOnly = true};
        QTest::newRow("upload kept short") << FtpKind::Pyftpdlib << all << shortUploads << kept << 0;
        QTest::newRow("upload kept short, Windows-style rename") << FtpKind::WindowsRename << all << shortUploads << kept << 0;
        QTest::newRow("upload over a file kept short, no rename right")
            << FtpKind::Pyftpdlib << "elradmwMT" << shortReplacements << ServerCopy::Cut << 0;
    }

    // A publish and then a withdrawal: the server copy is afterwards the whole old file or
    // the whole new one, byte for byte (or, where the file had to go up straight, as much
    // as the server kept), the box says which, and a temporary file that could not be
    // removed is the same one both times.
    void publishOnEveryKindOfServer()
    {
        QFETCH(FtpKind, kind);
        QFETCH(QString, permissions);
        QFETCH(testsupport::FtpServerOptions, options);
        QFETCH(ServerCopy, copyLeft);
        QFETCH(int, temporaryFilesLeft);
        startMainServer(kind, permissions.toStdString(), options);
        // A rename that is never answered fails within this bound.
        state_.settings.network.connectSeconds = 3;
        runDirectory_.write("setup_files.ini", kServerCopy);
        app::Window* editor = openAnnouncement();
        editor->control<QPlainTextEdit>(QStringLiteral("编辑框1"))->setPlainText(QStringLiteral("一则很长的公告"));
        const bool stored = copyLeft == ServerCopy::New;
        const QString outcome = stored ? QStringLiteral("信息发布成功！") : QStringLiteral("服务器访问被拒绝，请重试。");
        QStringList leftAfterPublish;
        for (const char* entry : {"透明标签1", "透明标签3"}) { // 发布, 取消信息
            expectBox(press(*editor, entry), BoxKind::Information, outcome);
            const bool publish = entry == std::string("透明标签1");
            const std::string local = publish ? settingsFile("true", "true", "一则很长的公告", "false")
                                              : settingsFile("true", "false", "", "false");
            QCOMPARE(readFile(localCopy()), local);
            const std::string expected = copyLeft == ServerCopy::New   ? local
                                         : copyLeft == ServerCopy::Old ? kServerCopy
                                                                       : local.substr(0, options.shortUploads);
            QCOMPARE(readFile(serverCopy()), expected);
            QStringList temporary = serverFolder().filter(QRegularExpression(R"(^setup_files\.ini\.[0-9a-f]{8}\.tmp$)"));
            QCOMPARE(serverFolder().size(), 1 + temporary.size());
            QCOMPARE(temporary.size(), temporaryFilesLeft);
            if (publish)
                leftAfterPublish = temporary;
            else
                QCOMPARE(temporary, leftAfterPublish);
        }
        if (testsupport::requiresTls(kind))
            QCOMPARE(testsupport::loginInClear(main_->log()), std::string());
    }

    void publishFailures()
    {
        app::Window* editor = openAnnouncement();
        state_.settings.mainFtpPassword = "wrong";
        expectBox(press(*editor, "透明标签1"), BoxKind::Information, QStringLiteral("服务器连接失败，请重试。"));

        state_.runDirectory = QString::fromStdString((runDirectory_.path() / "missing").string());
        state_.settings.mainFtpPassword = "main-pass";
        const size_t logged = main_->log().size();
        expectBox(press(*editor, "透明标签3"), BoxKind::Warning, QStringLiteral("信息发布失败！"));
        QCOMPARE(main_->log().size(), logged); // nothing sent
        QCOMPARE(readFile(serverCopy()), kServerCopy);
    }
};

QTEST_MAIN(AdminWindowsTest)
#include "AdminWindowsTest.moc"
