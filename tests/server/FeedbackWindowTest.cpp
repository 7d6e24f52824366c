// Feedback submissions against a real main FTP server on loopback (pyftpdlib, and vsftpd
// for the file's name and bytes).
#include "app/ProcessState.h"
#include "app/SuccessWindow.h"
#include "app/WindowManager.h"
#include "platform/Gbk.h"
#include "server/FeedbackWindow.h"
#include "support/FtpServerKinds.h"
#include "support/LocalServer.h"
#include "support/TlsSettings.h"

#include <QElapsedTimer>
#include "WindowTesting.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <memory>

namespace {

using platform::BoxKind;
using testsupport::FtpKind;
using testsupport::ServerCertificate;
using testsupport::FtpServer;
using testsupport::FtpUser;
using testsupport::TempDir;
using testsupport::readFile;

// Title shared by every warning box; expectWarning compares it along with the kind and the text.
const QString kTitle = QStringLiteral("严重的错误！");
// Exact text of the box for content that is too short, including its embedded CR LF, so the whole
// string must match.
const QString kTooShort = QStringLiteral("操你妹的！写这么点也提交！浪费老子服务器的带宽！\r\n"
                                         "多写一点再提交！尤其是乱提交的，我服务器上有提交者的姓名，违者删号！");
// Box text when the feedback file cannot be made or uploaded, as distinct from the
// connection-failure text that refusedTlsEndsInTheFailureBox and failures expect.
const QString kFailed = QStringLiteral("信息反馈失败，请重试！");

// Names and file contents are compared as GBK bytes, because that is what the server writes to its
// disk.
std::string gbk(const QString& text) { return platform::toGbk(text); }

} // namespace

// Registers FtpKind with Qt's meta-type system so it can be a QTest data column and be read back
// with QFETCH.
Q_DECLARE_METATYPE(testsupport::FtpKind)

class FeedbackWindowTest : public QObject {
    Q_OBJECT

private:
    // runDirectory_ must be empty after every submission, whatever the outcome. mainRoot_ is the
    // main server's root, and feedback lands in its WEB folder.
    TempDir runDirectory_, mainRoot_;
    std::unique_ptr<FtpServer> main_;
    app::ProcessState state_;
    std::unique_ptr<taolin_test::ScriptedDesktop> desktop_;
    std::unique_ptr<app::WindowManager> windows_;
    // Counts SuccessWindow openings through the opened connection made in init; each count is one
    // accepted submission.
    int successes_ = 0;
    app::Window* window_ = nullptr;

    // Replacing main_ stops any earlier server. The password is not set here: it comes from
    // state_.settings, which init fills before calling this.
    void startMainServer(const std::string& permissions, FtpKind kind = FtpKind::Pyftpdlib)
    {
        const FtpUser user = testsupport::ftpUser(kind, "main-pass", mainRoot_.path(), permissions);
        main_ = testsupport::startFtpServer(kind, user);
        QVERIFY2(main_->running(), main_->error().c_str());
        state_.settings.mainFtpHost = main_->host();
        state_.settings.mainFtpAccount = user.name;
        testsupport::setMainFtpTls(state_.settings, kind);
    }

    // Submits title and content; the boxes it showed.
    QList<taolin_test::ScriptedDesktop::Box> submit(const QString& title, const QString& content)
    {
        window_->control<QLineEdit>(QStringLiteral("til"))->setText(title);
        window_->control<QPlainTextEdit>(QStringLiteral("inf"))->setPlainText(content);
        // Clears the desktop's boxes first, so the returned list holds only this press's boxes.
        desktop_->boxes.clear();
        // This label is the submit button; layout checks its caption.
        taolin_test::press(*window_, QStringLiteral("透明标签3"));
        return desktop_->boxes;
    }

    void expectWarning(const QList<taolin_test::ScriptedDesktop::Box>& boxes, const QString& text)
    {
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].kind, BoxKind::Warning);
        QCOMPARE(boxes[0].text, text);
        QCOMPARE(boxes[0].title, kTitle);
    }

    // The feedback files on the server, by their names' bytes.
    std::vector<std::string> serverFiles() const
    {
        std::vector<std::string> names;
        // The names come back as the filesystem's narrow strings, which lets them be compared
        // against gbk() output byte for byte.
        for (const auto& entry : std::filesystem::directory_iterator(mainRoot_.path() / "WEB"))
            names.push_back(entry.path().filename().string());
        return names;
    }

    bool runDirectoryEmpty() const { return std::filesystem::is_empty(runDirectory_.path()); }

private slots:
    // Runs before each test function: it gives fresh directories, a fresh state, a full-permission
    // pyftpdlib server and a newly opened FeedbackWindow.
    void init()
    {
        for (const auto& dir : {runDirectory_.path(), mainRoot_.path()}) {
            std::filesystem::remove_all(dir);
            std::filesystem::create_directories(dir);
        }
        // WEB must exist before the first submission, because serverFiles lists it and the upload
        // goes into it.
        std::filesystem::create_directories(mainRoot_.path() / "WEB");
        // The state is reset before the password is set and the server is started, because
        // startMainServer writes the host, account and TLS into state_.settings.
        state_ = app::ProcessState{};
        state_.runDirectory = QString::fromStdString(runDirectory_.path().string());
        state_.currentMember.name = QStringLiteral("宋雨");
        state_.settings.mainFtpPassword = "main-pass";
        startMainServer("elradfmwMT");
        desktop_ = std::make_unique<taolin_test::ScriptedDesktop>();
        windows_ = std::make_unique<app::WindowManager>(state_);
        windows_->define<server::FeedbackWindow>();
        windows_->define<app::SuccessWindow>();
        successes_ = 0;
        // Connected before open so that every SuccessWindow is seen. Closing the window from here
        // lets the modal loop end, so press, and with it submit, can return.
        connect(windows_.get(), &app::WindowManager::opened, this, [this](app::Window* window) {
            if (window->name() == QLatin1String("SuccessWindow")) {
                ++successes_;
                window->requestClose(); // answered from inside its modal loop
            }
        });
        window_ = windows_->open(QStringLiteral("FeedbackWindow"));
        QVERIFY(window_);
    }

    // Tears down in the reverse order of creation, with the windows first and the server last.
    void cleanup()
    {
        windows_.reset();
        desktop_.reset();
        main_.reset();
    }

    // The close label, "透明标签4", only marks the window as closing; the check stops there.
    void layout()
    {
        QCOMPARE(window_->size(), QSize(704, 512));
        QCOMPARE(window_->alphaHistory().first(), 10);
        QCOMPARE(window_->text(QStringLiteral("透明标签3")), QStringLiteral("提  交"));
        taolin_test::press(*window_, QStringLiteral("透明标签4"));
        QVERIFY(window_->isClosing());
    }

    // The bound matches a count of GBK bytes above 16. Eight Chinese characters are 16 bytes and
    // are refused, while nine are 18 bytes and are taken; 16 ASCII letters are refused and 17 are
    // taken.
    void contentLength_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("8 Chinese characters") << "" << QString(8, u'字') << false;
        QTest::newRow("9 Chinese characters") << "" << QString(9, u'字') << true;
        QTest::newRow("16 ASCII letters") << "" << QString(16, u'a') << false;
        QTest::newRow("17 ASCII letters") << "" << QString(17, u'a') << true;
        QTest::newRow("the title is not counted") << QString(40, u'题') << QString(16, u'a') << false;
        // The content counts 7×2 bytes, plus 2 for the line break sent as CR LF, plus 1 for 'a':
        // 17, which is over 16.
        QTest::newRow("a line break counts two") << "" << QString(7, u'字') + "\na" << true;
    }

    // Short content is refused before anything is written or sent.
    void contentLength()
    {
        QFETCH(QString, title);
        QFETCH(QString, content);
        QFETCH(bool, accepted);
        const auto boxes = submit(title, content);
        // An accepted submission shows no box and stores exactly one file. A refused one shows the
        // warning, and the empty log proves no FTP command was sent.
        if (accepted) {
            QVERIFY(boxes.isEmpty());
            QCOMPARE(successes_, 1);
            QCOMPARE(serverFiles().size(), size_t(1));
        } else {
            expectWarning(boxes, kTooShort);
            QCOMPARE(successes_, 0);
            QVERIFY(main_->log().empty());
        }
        // Both outcomes leave the run directory empty and record the file name built from the
        // member's name.
        QVERIFY(runDirectoryEmpty());
        QCOMPARE(state_.feedbackFileName, QStringLiteral("inf_宋雨.ini"));
    }

    void uploadedFileByteForByte_data()
    {
        QTest::addColumn<FtpKind>("kind");
        QTest::newRow("pyftpdlib") << FtpKind::Pyftpdlib;
        QTest::newRow("vsftpd") << FtpKind::Vsftpd;
        QTest::newRow("vsftpd, TLS required") << FtpKind::VsftpdTls;
        QTest::newRow("ProFTPD, TLS required") << FtpKind::ProftpdTls;
    }

    // The file lands under the GBK bytes of its name; a second submission replaces it;
    // line breaks of the content stay inside the inf value.
    void uploadedFileByteForByte()
    {
        QFETCH(FtpKind, kind);
        // Replaces the pyftpdlib server from init with the row's kind, with the same permissions.
        startMainServer("elradfmwMT", kind);
        QVERIFY(submit(QStringLiteral("第一封"), QStringLiteral("请增加一个会议室预约功能，谢谢")).isEmpty());
        QVERIFY(submit(QStringLiteral("申请"), QStringLiteral("第一行内容\n第二行内容")).isEmpty());
        QCOMPARE(successes_, 2);
        const std::string name = gbk(QStringLiteral("inf_宋雨.ini"));
        QCOMPARE(serverFiles(), std::vector<std::string>{name});
        // Only the second submission survives. Its "\n" turns into CR LF inside the inf value,
        // under an [info] section with whois, tile and inf keys.
        QCOMPARE(readFile(mainRoot_.path() / "WEB" / name),
                 gbk(QStringLiteral("[info]\r\nwhois=宋雨\r\ntile=申请\r\ninf=第一行内容\r\n第二行内容\r\n")));
        QVERIFY(runDirectoryEmpty());
        // The boxes keep their text.
        QCOMPARE(window_->text(QStringLiteral("til")), QStringLiteral("申请"));
        // For servers that require TLS, loginInClear must find nothing, so no credentials crossed
        // in clear.
        if (testsupport::requiresTls(kind))
            QCOMPARE(testsupport::loginInClear(main_->log()), std::string());
    }

    // "inf_..ini" and "inf_...ini" are ordinary file names, here and on the server.
    void dotNamesAreSent_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("one dot") << ".";
        QTest::newRow("two dots") << "..";
    }

    void dotNamesAreSent()
    {
        QFETCH(QString, name);
        // Set after the window opened, so the name is read at submit time.
        state_.currentMember.name = name;
        QVERIFY(submit(QString(), QString(20, u'x')).isEmpty());
        QCOMPARE(successes_, 1);
        // The expected name is "inf_", the GBK bytes of the dot name, then ".ini", as the only
        // file on the server.
        QCOMPARE(serverFiles(), std::vector<std::string>{"inf_" + gbk(name) + ".ini"});
        QVERIFY(runDirectoryEmpty());
    }

    // Each row is a name that is a path, a separator, a control character or outside GBK. Each
    // must be refused locally with no FTP traffic.
    void hostileNames_data()
    {
        QTest::addColumn<QString>("name");
        for (const char* name : {"../x", "a/b", "a\\b", "/", "\\"})
            QTest::newRow(name) << QString::fromUtf8(name);
        QTest::newRow("tab") << "a\tb";
        QTest::newRow("line break") << "a\nb";
        QTest::newRow("outside GBK") << QString::fromUtf8("\xF0\x9F\x98\x80");
    }

    void hostileNames()
    {
        QFETCH(QString, name);
        state_.currentMember.name = name;
        expectWarning(submit(QString(), QString(20, u'x')), kFailed);
        QVERIFY(runDirectoryEmpty());
        QVERIFY(main_->log().empty());
        QVERIFY(serverFiles().empty());
    }

    // tls=required and a server whose certificate does not check, or that has no TLS:
    // the failure box, within the connect bound, and the account never reaches it.
    void refusedTlsEndsInTheFailureBox_data()
    {
        QTest::addColumn<FtpKind>("kind");
        QTest::addColumn<int>("certificate");  // a ServerCertificate; -1: the server has no TLS
        QTest::newRow("vsftpd, expired") << FtpKind::VsftpdTls << int(ServerCertificate::Expired);
        QTest::newRow("vsftpd, wrong name") << FtpKind::VsftpdTls << int(ServerCertificate::WrongName);
        QTest::newRow("ProFTPD, other authority") << FtpKind::ProftpdTls << int(ServerCertificate::OtherAuthority);
        QTest::newRow("ProFTPD, expired") << FtpKind::ProftpdTls << int(ServerCertificate::Expired);
        QTest::newRow("server without TLS") << FtpKind::Pyftpdlib << -1;
    }

    void refusedTlsEndsInTheFailureBox()
    {
        QFETCH(FtpKind, kind);
        QFETCH(int, certificate);
        // The test certificates must exist before a TLS server or the caFile setting can use them.
        QVERIFY(testsupport::testCertificates().made());
        const FtpUser user = testsupport::ftpUser(kind, "main-pass", mainRoot_.path());
        testsupport::FtpServerOptions options;
        // A negative column value leaves options.tls unset, so the server offers no TLS at all.
        if (certificate >= 0)
            options.tls = ServerCertificate(certificate);
        main_ = testsupport::startFtpServer(kind, user, options);
        QVERIFY2(main_->running(), main_->error().c_str());
        state_.settings.mainFtpHost = main_->host();
        state_.settings.mainFtpAccount = user.name;
        // TLS is required whatever the server kind. The CA file is the test authority, so refusal
        // comes from the row's certificate fault or from the missing TLS.
        state_.settings.mainFtpTls = platform::FtpTls::Required;
        state_.settings.caFile = testsupport::testCertificates().caFile().string();

        QElapsedTimer clock;
        clock.start();
        expectWarning(submit(QString(), QString(20, u'x')), QStringLiteral("服务器连接失败！请重试！"));
        // Bound in milliseconds: with connectSeconds at 5, for instance, it is (2×5+10)×1000 =
        // 20000 ms.
        QVERIFY(clock.elapsed() < (2 * state_.settings.network.connectSeconds + 10) * 1000);
        // rfind(prefix, 0) == 0 means the line starts with the prefix, so no logged line may be a
        // USER or PASS command.
        for (const std::string& line : main_->log())
            QVERIFY2(line.rfind("USER", 0) != 0 && line.rfind("PASS", 0) != 0, line.c_str());
        QVERIFY(serverFiles().empty());
        QVERIFY(runDirectoryEmpty());
        QCOMPARE(successes_, 0);
    }

    // A wrong password first gives the connection-failure box. A read-only server ("elr") then
    // accepts the login but refuses the upload, which gives kFailed.
    void failures()
    {
        state_.settings.mainFtpPassword = "wrong";
        expectWarning(submit(QString(), QString(20, u'x')), QStringLiteral("服务器连接失败！请重试！"));
        QVERIFY(runDirectoryEmpty());

        startMainServer("elr"); // read-only: the upload is refused
        state_.settings.mainFtpPassword = "main-pass";
        expectWarning(submit(QString(), QString(20, u'x')), kFailed);
        QVERIFY(runDirectoryEmpty());
        QVERIFY(serverFiles().empty());
        QCOMPARE(successes_, 0);
    }
};

// QTEST_MAIN supplies main(), and the moc include is needed because the Q_OBJECT class is declared
// in this .cpp.
QTEST_MAIN(FeedbackWindowTest)
#include "FeedbackWindowTest.moc"
