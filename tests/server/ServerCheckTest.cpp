// The sign-in server check against real servers on loopback: a web server for the probe
// page and the main FTP server with the settings file.
#include "app/ProcessState.h"
#include "app/ShutdownNoticeWindow.h"
#include "app/WindowManager.h"
#include "platform/Gbk.h"
#include "platform/WidgetDesktop.h"
#include "server/ServerCheck.h"
#include "server/SettingsFile.h"
#include "support/HeapMeter.h"
#include "support/LocalServer.h"
#include "support/TlsSettings.h"
#include "WindowTesting.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <optional>
#include <random>

Q_DECLARE_METATYPE(testsupport::FtpKind)
Q_DECLARE_METATYPE(testsupport::ServerCertificate)

namespace {

using testsupport::FtpServer;
using testsupport::HttpServer;
using testsupport::TempDir;

const QString kConnecting = QStringLiteral("正在连接服务器...");
const QString kConnected = QStringLiteral("服务器连接成功！欢迎使用！");
const QString kRefusal = QStringLiteral("error|Mirt Tessel TaoLinShe - 强制更新警告|登录被拒绝因为程序需要更新后才能运行！");
const QString kAdministratorNotice =
    QStringLiteral("information|Mirt Tessel TaoLinShe|请注意您是管理员，但是程序已经发生了更新，请注意更新信息！");

QString announcement(const QString& text) { return QStringLiteral("information|陶林社内部公告|") + text; }

// A settings file as the server keeps it: GBK, CR LF.
QByteArray settings(const QString& updata, const QString& haveinf, const QString& theinf)
{
    const QString text = "[Setup]\r\nupdata=" + updata + "\r\nhaveinf=" + haveinf + "\r\ntheinf=" + theinf
                         + "\r\nnoinf=false\r\n";
    return QByteArray::fromStdString(platform::toGbk(text));
}

QString boxText(const taolin_test::ScriptedDesktop::Box& box)
{
    static const char* const kinds[] = {"error", "warning", "information", "confirmation"};
    return QString::fromLatin1(kinds[static_cast<int>(box.kind)]) + "|" + box.title + "|" + box.text;
}

// The console as the check sees it: the status lines it was given, and whether its
// timer had been stopped when each box came up and when the check returned.
class RecordingConsole : public server::ServerCheckConsole {
public:
    void showServerStatus(const QString& text) override { statuses << text; }
    void stopServerCheck() override { stopped = true; }
    QStringList statuses;
    bool stopped = false;
};

// The state of a client just signed in, with the probe page and the main server given.
void signedIn(app::ProcessState& state, const TempDir& runDirectory, const testsupport::LocalServer& probe,
              const testsupport::LocalServer& mainFtp, const std::string& password)
{
    state.runDirectory = QString::fromStdString(runDirectory.path().string());
    state.clientVersionTag = QStringLiteral("true");
    state.settings.probeUrl = probe.url("/");
    state.settings.mainFtpHost = mainFtp.host();
    state.settings.mainFtpAccount = "member";
    state.settings.mainFtpPassword = password;
}

// The servers of one run of the check, and the process state that points at them: the
// probe page, the server's settings file and the local copy (each empty: none).
struct CheckSetUp {
    CheckSetUp(const QByteArray& probePage, const QByteArray& serverFile, const QByteArray& localFile,
               bool loginAccepted)
    {
        web.write("index.html", probePage.toStdString());
        std::filesystem::create_directories(ftpRoot.path() / "WEB");
        if (!serverFile.isEmpty())
            ftpRoot.write("WEB/setup_files.ini", serverFile.toStdString());
        if (!localFile.isEmpty())
            runDirectory.write("setup_files.ini", localFile.toStdString());
        signedIn(state, runDirectory, http, ftp, loginAccepted ? "main-pass" : "wrong");
        windows.define<app::ShutdownNoticeWindow>();
    }
    bool running() const { return http.running() && ftp.running(); }
    std::string error() const { return http.error() + ftp.error(); }
    QByteArray localCopy() const
    {
        return QByteArray::fromStdString(testsupport::readFile(runDirectory.path() / "setup_files.ini"));
    }

    TempDir web, ftpRoot, runDirectory;
    HttpServer http{web.path()};
    FtpServer ftp{{{"member", "main-pass", ftpRoot.path()}}};
    app::ProcessState state;
    taolin_test::ScriptedDesktop desktop;
    app::WindowManager windows{state};
};

} // namespace

class ServerCheckTest : public QObject {
    Q_OBJECT

private slots:
    void table_data()
    {
        QTest::addColumn<QByteArray>("probePage");
        QTest::addColumn<bool>("loginAccepted");
        QTest::addColumn<QByteArray>("serverFile");   // empty: no file on the server
        QTest::addColumn<QByteArray>("localFile");    // empty: no local copy
        QTest::addColumn<bool>("administrator");
        QTest::addColumn<QStringList>("statuses");
        QTest::addColumn<QStringList>("boxes");
        QTest::addColumn<bool>("ends");

        const QByteArray current = settings("true", "false", "");
        const QStringList connected{kConnecting, kConnected};
        const QString longText(10300, u'长');   // 20600 GBK bytes

        QTest::newRow("probe empty before its zero byte")
            << QByteArray("\0online", 7) << true << current << QByteArray() << false
            << QStringList{"计算机未联网！ERROR 0110 X 0010"} << QStringList{} << false;
        QTest::newRow("main login refused")
            << QByteArray("ok") << false << current << QByteArray() << false
            << QStringList{kConnecting, "服务器连接失败！ERROR 0100 X 0010 "} << QStringList{} << false;
        QTest::newRow("up to date, no announcement")
            << QByteArray("ok") << true << current << QByteArray() << false << connected << QStringList{} << false;
        QTest::newRow("no server file, no local copy: member refused")
            << QByteArray("ok") << true << QByteArray() << QByteArray() << false << connected
            << QStringList{kRefusal} << true;
        QTest::newRow("no server file: the local copy stays in force")
            << QByteArray("ok") << true << QByteArray() << settings("true", "true", "上次的公告") << false << connected
            << QStringList{announcement("上次的公告")} << false;
        QTest::newRow("updata TRUE, member") << QByteArray("ok") << true << settings("TRUE", "true", "x")
                                             << QByteArray() << false << connected << QStringList{kRefusal} << true;
        QTest::newRow("updata TRUE, administrator")
            << QByteArray("ok") << true << settings("TRUE", "true", "公告") << QByteArray() << true << connected
            << QStringList{kAdministratorNotice, announcement("公告")} << false;
        QTest::newRow("updata empty, member") << QByteArray("ok") << true << settings("", "false", "")
                                              << QByteArray() << false << connected << QStringList{kRefusal} << true;
        QTest::newRow("updata empty, administrator")
            << QByteArray("ok") << true << settings("", "false", "") << QByteArray() << true << connected
            << QStringList{kAdministratorNotice} << false;
        QTest::newRow("updata true, administrator")
            << QByteArray("ok") << true << current << QByteArray() << true << connected << QStringList{} << false;
        QTest::newRow("haveinf TRUE") << QByteArray("ok") << true << settings("true", "TRUE", "公告") << QByteArray()
                                      << false << connected << QStringList{} << false;
        QTest::newRow("haveinf false") << QByteArray("ok") << true << settings("true", "false", "公告")
                                       << QByteArray() << false << connected << QStringList{} << false;
        QTest::newRow("theinf empty") << QByteArray("ok") << true << settings("true", "true", "") << QByteArray()
                                      << false << connected << QStringList{announcement("")} << false;
        QTest::newRow("theinf on two lines: the first one shows")
            << QByteArray("ok") << true << settings("true", "true", "第一行\r\n第二行") << QByteArray() << false
            << connected << QStringList{announcement("第一行")} << false;
        QTest::newRow("theinf longer than 10239 bytes is cut")
            << QByteArray("ok") << true << settings("true", "true", longText) << QByteArray() << false << connected
            << QStringList{announcement(longText.left(5119))} << false;
    }

    // One run of the check: the status lines, the boxes (kind, title, text), the timer
    // stopped before every box and at the end, and the end of the program with code 0.
    void table()
    {
        QFETCH(QByteArray, probePage);
        QFETCH(bool, loginAccepted);
        QFETCH(QByteArray, serverFile);
        QFETCH(QByteArray, localFile);
        QFETCH(bool, administrator);
        QFETCH(QStringList, statuses);
        QFETCH(QStringList, boxes);
        QFETCH(bool, ends);

        CheckSetUp run(probePage, serverFile, localFile, loginAccepted);
        QVERIFY2(run.running(), run.error().c_str());
        taolin_test::ScriptedDesktop& desktop = run.desktop;
        RecordingConsole console;
        int boxesBeforeStop = 0;
        desktop.whileBoxShown = [&](const auto&) { boxesBeforeStop += console.stopped ? 0 : 1; };
        bool noticeShown = false;
        taolin_test::whenOpened(run.windows, "ShutdownNoticeWindow", [&](app::Window& notice) {
            noticeShown = true;
            QVERIFY(desktop.exitCodes.isEmpty()); // the program ends only once the notice has gone
            notice.requestClose();
        });

        server::serverCheck(run.windows, console, administrator);

        QCOMPARE(console.statuses, statuses);
        QStringList shown;
        for (const auto& box : desktop.boxes)
            shown << boxText(box);
        QCOMPARE(shown, boxes);
        QCOMPARE(boxesBeforeStop, 0);
        QVERIFY(console.stopped);
        QCOMPARE(noticeShown, ends);
        QCOMPARE(desktop.exitCodes, ends ? QList<int>{0} : QList<int>{});
        if (probePage.startsWith('\0'))
            QVERIFY2(run.ftp.log().empty(), "no FTP traffic while offline");
        // The local copy is the server's after a download, and kept whole without one.
        if (!serverFile.isEmpty() && loginAccepted && !probePage.startsWith('\0'))
            QCOMPARE(run.localCopy(), serverFile);
        else
            QCOMPARE(run.localCopy(), localFile);
    }

    // With tls=required on the main server and the probe page over HTTPS: the check runs
    // as in clear when the certificates check, and reports the failed login when the
    // main server's does not, without the account ever reaching it.
    void overTls_data()
    {
        QTest::addColumn<testsupport::FtpKind>("kind");
        QTest::addColumn<testsupport::ServerCertificate>("certificate");
        for (const auto kind : {testsupport::FtpKind::VsftpdTls, testsupport::FtpKind::ProftpdTls})
            for (const auto certificate : {testsupport::ServerCertificate::Good, testsupport::ServerCertificate::Expired,
                                           testsupport::ServerCertificate::WrongName,
                                           testsupport::ServerCertificate::OtherAuthority}) {
                const std::string name = testsupport::ftpKindName(kind) + ", " + testsupport::serverCertificateName(certificate);
                QTest::newRow(name.c_str()) << kind << certificate;
            }
    }

    void overTls()
    {
        QFETCH(testsupport::FtpKind, kind);
        QFETCH(testsupport::ServerCertificate, certificate);
        QVERIFY(testsupport::testCertificates().made());
        TempDir web, ftpRoot, runDirectory;
        web.write("index.html", "ok");
        const QByteArray serverFile = settings("true", "true", "公告");
        ftpRoot.write("WEB/setup_files.ini", serverFile.toStdString());
        testsupport::NginxServer probe(web.path(), testsupport::ServerCertificate::Good);
        QVERIFY2(probe.running(), probe.error().c_str());
        const testsupport::FtpUser user = testsupport::ftpUser(kind, "main-pass", ftpRoot.path());
        const auto ftp = testsupport::startFtpServer(kind, user, {.tls = certificate});
        QVERIFY2(ftp->running(), ftp->error().c_str());
        app::ProcessState state;
        signedIn(state, runDirectory, probe, *ftp, "main-pass");
        state.settings.probeUrl = probe.httpsUrl("/");
        state.settings.mainFtpAccount = user.name;
        testsupport::setMainFtpTls(state.settings, kind);
        taolin_test::ScriptedDesktop desktop;
        app::WindowManager windows{state};
        windows.define<app::ShutdownNoticeWindow>();
        RecordingConsole console;

        server::serverCheck(windows, console, false);

        const bool good = certificate == testsupport::ServerCertificate::Good;
        QCOMPARE(console.statuses, good ? QStringList({kConnecting, kConnected})
                                        : QStringList({kConnecting, "服务器连接失败！ERROR 0100 X 0010 "}));
        QCOMPARE(desktop.boxes.size(), good ? 1 : 0);
        QCOMPARE(testsupport::readFile(runDirectory.path() / "setup_files.ini"), good ? serverFile.toStdString() : "");
        const std::vector<std::string> log = ftp->log();
        QCOMPARE(testsupport::loginInClear(log), std::string());
        if (!good)
            QVERIFY(std::none_of(log.begin(), log.end(), [](const std::string& line) { return line.rfind("USER", 0) == 0; }));
    }

    // An announcement that looks like HTML shows in the real box as the very text the
    // server holds: no link, picture or style of the server's choosing.
    void announcementLookingLikeHtmlShowsAsItsText()
    {
        const QString html = QStringLiteral("<h1>通知</h1><a href=\"http://example.com/\">点这里</a>"
                                            "<img src=\"http://example.com/x.png\"><b style=\"color:red\">粗</b>&amp;");
        QVERIFY(Qt::mightBeRichText(html));
        CheckSetUp run("ok", settings("true", "true", html), QByteArray(), true);
        QVERIFY2(run.running(), run.error().c_str());
        platform::WidgetDesktop real;
        platform::Desktop* scripted = platform::installDesktop(&real);
        QString shown;
        Qt::TextFormat format = Qt::AutoText;
        // The box comes once the check's transfers are done; it is answered when it does.
        QTimer answer;
        connect(&answer, &QTimer::timeout, this, [&] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                answer.stop();
                shown = box->text();
                format = box->textFormat();
                box->button(QMessageBox::Ok)->click();
            }
        });
        answer.start(50);
        RecordingConsole console;
        server::serverCheck(run.windows, console, false);
        platform::installDesktop(scripted);
        QCOMPARE(shown, html);
        QCOMPARE(format, Qt::PlainText);
    }

    // Whatever the server holds that is not a settings file is thrown away: the local
    // copy from the last sign-in stays byte for byte and is used, so nobody is locked
    // out; a file of any size costs the client little memory.
    void downloadThatIsNoSettingsFileIsNotTaken_data()
    {
        QTest::addColumn<QByteArray>("serverFile");
        std::mt19937 random(19);
        QByteArray noise(4096, '\0');
        for (char& byte : noise)
            byte = static_cast<char>(random());
        const QByteArray good = settings("true", "false", "");
        QTest::newRow("random bytes") << noise;
        QTest::newRow("no Setup section") << QByteArray("[Other]\r\nupdata=true\r\n");
        QTest::newRow("Setup without updata") << QByteArray("[Setup]\r\nhaveinf=false\r\nnoinf=false\r\n");
        QTest::newRow("zero byte before it") << QByteArray("\0\r\n", 3) + good;
        QTest::newRow("zero byte inside the section") << QByteArray("[Setup]\r\n") + QByteArray(1, '\0') + "\r\nupdata=true\r\n";
        QTest::newRow("bytes that are not GBK before it") << QByteArray("\xFF\xFE\r\n") + good;
        QTest::newRow("a lone lead byte before it") << QByteArray("; \x81\r\n") + good;
        QTest::newRow("50 MB of line ends") << QByteArray(50 << 20, '\n') + good;
        // A server that stops after 14 bytes and reports success sends exactly these bytes.
        QTest::newRow("cut after 14 bytes") << good.left(14);
        QTest::newRow("larger than 1 MiB") << good + QByteArray(1 << 20, ' ');
    }

    void downloadThatIsNoSettingsFileIsNotTaken()
    {
        QFETCH(QByteArray, serverFile);
        const QByteArray local = settings("true", "true", "上次的公告");
        CheckSetUp run("ok", serverFile, local, true);
        QVERIFY2(run.running(), run.error().c_str());
        RecordingConsole console;

        testsupport::HeapMeter meter;
        server::serverCheck(run.windows, console, false);
        QVERIFY2(meter.peakGrowth() < 8 << 20, qPrintable(QString::number(meter.peakGrowth())));

        QCOMPARE(console.statuses, QStringList({kConnecting, kConnected}));
        QStringList shown;
        for (const auto& box : run.desktop.boxes)
            shown << boxText(box);
        QCOMPARE(shown, QStringList{announcement("上次的公告")});
        QVERIFY(run.desktop.exitCodes.isEmpty());
        QCOMPARE(run.localCopy(), local);
    }

    // Where the check draws its lines: the bytes up to the updata line must be GBK
    // text; what follows it is the announcement's business.
    void settingsFileBounds_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("taken");
        const QByteArray good = settings("true", "true", "公告");
        QTest::newRow("as the client writes it") << good << true;
        QTest::newRow("names in any case, blanks around") << QByteArray(" [ setup ]\nUPDATA = x") << true;
        QTest::newRow("zero byte after the updata line") << good + QByteArray("\0", 1) << true;
        QTest::newRow("bytes that are not GBK after it") << good + "\xFF" << true;
        QTest::newRow("exactly 1 MiB") << good + QByteArray((1 << 20) - good.size(), ' ') << true;
        QTest::newRow("one byte more") << good + QByteArray((1 << 20) - good.size() + 1, ' ') << false;
        QTest::newRow("a GBK pair with a trail byte out of range") << QByteArray("\x81\x30") + good << false;
        QTest::newRow("empty") << QByteArray() << false;
    }

    void settingsFileBounds()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, taken);
        QCOMPARE(server::isSettingsFile(std::string_view(bytes.constData(), bytes.size())), taken);
    }

    // Servers that hang or stall: each step of the check ends within its bound and the
    // check goes on as when the step failed. The bounds are shortened to 2 s.
    void badNetwork_data()
    {
        QTest::addColumn<QString>("probe");      // bad_server.py behaviour; empty: a good page
        QTest::addColumn<QString>("ftp");        // likewise for the main FTP server
        QTest::addColumn<QStringList>("statuses");

        const QString offline = QStringLiteral("计算机未联网！ERROR 0110 X 0010");
        const QString failed = QStringLiteral("服务器连接失败！ERROR 0100 X 0010 ");
        QTest::newRow("probe page never comes") << "hang" << "" << QStringList{offline};
        QTest::newRow("probe page never ends") << "endless" << "" << QStringList{kConnecting, kConnected};
        QTest::newRow("FTP server never greets") << "" << "ftp-silent" << QStringList{kConnecting, failed};
        QTest::newRow("FTP server stalls at PASS") << "" << "ftp-stall-pass" << QStringList{kConnecting, failed};
        // The local copy stays in force.
        QTest::newRow("settings download stalls") << "" << "ftp-stall-transfer" << QStringList{kConnecting, kConnected};
    }

    void badNetwork()
    {
        QFETCH(QString, probe);
        QFETCH(QString, ftp);
        QFETCH(QStringList, statuses);

        TempDir web, ftpRoot, runDirectory;
        web.write("index.html", "ok");
        ftpRoot.write("WEB/setup_files.ini", settings("true", "false", "").toStdString());
        const QByteArray localCopy = settings("true", "false", "");
        runDirectory.write("setup_files.ini", localCopy.toStdString());
        std::optional<testsupport::BadServer> badProbe, badFtp;
        std::optional<HttpServer> goodProbe;
        std::optional<FtpServer> goodFtp;
        const testsupport::LocalServer& probeServer =
            probe.isEmpty() ? static_cast<testsupport::LocalServer&>(goodProbe.emplace(web.path()))
                            : badProbe.emplace(probe.toStdString());
        const testsupport::LocalServer& ftpServer =
            ftp.isEmpty() ? static_cast<testsupport::LocalServer&>(
                                goodFtp.emplace(std::vector<testsupport::FtpUser>{{"member", "main-pass", ftpRoot.path()}}))
                          : badFtp.emplace(ftp.toStdString());
        QVERIFY2(probeServer.running() && ftpServer.running(), (probeServer.error() + ftpServer.error()).c_str());

        app::ProcessState state;
        signedIn(state, runDirectory, probeServer, ftpServer, "main-pass");
        state.settings.network.connectSeconds = 2;
        state.settings.network.stallSeconds = 2;
        state.settings.network.probeSeconds = 2;
        taolin_test::ScriptedDesktop desktop;
        app::WindowManager windows(state);
        RecordingConsole console;

        QElapsedTimer clock;
        clock.start();
        server::serverCheck(windows, console, false);
        // Two steps may each take their whole bound; the margin is wide.
        QVERIFY2(clock.elapsed() < 15000, qPrintable(QString::number(clock.elapsed()) + " ms"));
        QCOMPARE(console.statuses, statuses);
        QVERIFY(desktop.boxes.isEmpty());
        QVERIFY(console.stopped);
        QCOMPARE(QByteArray::fromStdString(testsupport::readFile(runDirectory.path() / "setup_files.ini")), localCopy);
    }
};

QTEST_MAIN(ServerCheckTest)
#include "ServerCheckTest.moc"
