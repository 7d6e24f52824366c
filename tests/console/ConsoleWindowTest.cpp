#include "app/ProcessState.h"
#include "app/WindowManager.h"
#include "console/ConsoleWindow.h"
#include "db/IdentityWindow.h"
#include "WindowTesting.h"
#include "support/LocalServer.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

namespace {

using platform::BoxKind;

// Expected texts are compared exactly, the \r\n line breaks included.
const QString kNotYet = QStringLiteral("测试版程序，项目正在开发中！");
const QString kNotAdministrator =
    QStringLiteral("您没有足够的权限来管理本项目。\r\n您不是管理员，不应该管理此项目。");
const QString kNotGroupA =
    QStringLiteral("您不是A组成员或管理员，您没有足够权限使用此功能。\r\n您不应该使用此项目。");
const QString kNotGroupB =
    QStringLiteral("您不是B组成员或管理员，您没有足够权限使用此功能。\r\n您不应该使用此项目。");

// What one press did.
struct Outcome {
    // Filled only by press, which first clears the recorders these lists are copied from.
    QList<taolin_test::ScriptedDesktop::Box> boxes;
    QStringList opened;
    QStringList shellOpened;
};

} // namespace

class ConsoleWindowTest : public QObject {
    Q_OBJECT

private:
    // Holds setup_files.ini for feedbackGate; init deletes it, so no row inherits a previous row's
    // file.
    testsupport::TempDir runDirectory_;
    // The probe page of the server check: a 404 page, so the check finds the computer
    // online and goes on to the main server, which the tests leave unset.
    testsupport::TempDir web_;
    // Declared after web_, because members are built in declaration order and the server needs the
    // folder's path.
    testsupport::HttpServer probe_{web_.path()};
    app::ProcessState state_;
    // windows_ and desktop_ are pointers so init can rebuild them per test; cleanup resets
    // windows_ before desktop_, so the windows go while the scripted desktop is still installed.
    std::unique_ptr<app::WindowManager> windows_;
    std::unique_ptr<taolin_test::ScriptedDesktop> desktop_;
    QStringList opened_;
    // Owned by windows_, and valid only until the console closes or cleanup runs.
    console::ConsoleWindow* console_ = nullptr;

    // Writes into the state the console consults when pressed, so a test may change the member
    // after the console has opened.
    void signedInAs(const QString& permission, const QString& department)
    {
        state_.currentMember.permission = permission;
        state_.currentMember.department = department;
    }

    // The lists are copied into the Outcome, so later presses cannot change it.
    Outcome press(const QString& label)
    {
        desktop_->boxes.clear();
        desktop_->shellOpened.clear();
        opened_.clear();
        taolin_test::press(*console_, label);
        return {desktop_->boxes, opened_, desktop_->shellOpened};
    }

    void writeSettings(const std::string& bytes) { runDirectory_.write("setup_files.ini", bytes); }

private slots:
    void init()
    {
        // std::filesystem::remove returns false rather than throwing when the file does not exist.
        std::filesystem::remove(runDirectory_.path() / "setup_files.ini");
        state_ = app::ProcessState{};
        state_.runDirectory = QString::fromStdString(runDirectory_.path().string());
        state_.settings.testFtpHost = "ftp-test.example:2121";
        state_.settings.testFtpAccount = "member";
        state_.settings.probeUrl = probe_.url("/");
        // The desktop is installed before the console opens, so every box the console shows
        // reaches the scripted desktop.
        desktop_ = std::make_unique<taolin_test::ScriptedDesktop>();
        windows_ = std::make_unique<app::WindowManager>(state_);
        windows_->define<console::ConsoleWindow>();
        windows_->define<db::IdentityWindow>();
        // Windows the console opens that belong to other parts of the client.
        taolin_test::defineStandIns(*windows_,
                                    {"AdminPanelWindow", "GroupBConsoleWindow", "FeedbackWindow", "LoginWindow"});
        opened_.clear();
        // Connected before the console opens, so the console itself is recorded too; press clears
        // opened_ before each click.
        connect(windows_.get(), &app::WindowManager::opened, this, [this](app::Window* window) {
            opened_ << window->name();
            // Modal windows are answered from inside their own loop.
            if (window->name() == QLatin1String("FeedbackWindow") || window->name() == QLatin1String("IdentityWindow"))
                window->requestClose();
        });
        console_ = static_cast<console::ConsoleWindow*>(windows_->open(QStringLiteral("ConsoleWindow")));
        QVERIFY(console_);
    }

    void cleanup()
    {
        windows_.reset();
        desktop_.reset();
    }

    void layoutAsStored()
    {
        QCOMPARE(console_->size(), QSize(1000, 600));
        QCOMPARE(console_->text(QStringLiteral("标签2")), QStringLiteral("等待部署..."));
        QCOMPARE(console_->text(QStringLiteral("标签5")), QStringLiteral("今天是：%s"));
        const auto* picture = console_->control<QLabel>(QStringLiteral("图片框1"));
        QVERIFY(picture);
        QCOMPARE(picture->pixmap().size(), QSize(708, 514));
        QCOMPARE(console_->alphaHistory().first(), 10);
    }

    void gatedEntries_data()
    {
        QTest::addColumn<QString>("permission");
        QTest::addColumn<QString>("department");
        QTest::addColumn<bool>("administrator");
        QTest::addColumn<bool>("groupA");
        QTest::addColumn<bool>("groupB");
        QTest::newRow("全部/com") << "全部" << "com" << true << true << true;
        QTest::newRow("全部/x") << "全部" << "x" << true << false << false;
        QTest::newRow("全部/A") << "全部" << "A" << true << false << false;
        QTest::newRow("全部/a-space") << "全部" << "a " << true << false << false;
        QTest::newRow("成员/a") << "成员" << "a" << false << true << false;
        QTest::newRow("成员/b") << "成员" << "b" << false << false << true;
        QTest::newRow("成员/com") << "成员" << "com" << false << true << true;
        QTest::newRow("全部-space/b") << "全部 " << "b" << false << false << true;
        QTest::newRow("empty") << "" << "" << false << false << false;
    }

    // Each gated entry either does its thing or shows its own refusal, and nothing else.
    void gatedEntries()
    {
        QFETCH(QString, permission);
        QFETCH(QString, department);
        QFETCH(bool, administrator);
        QFETCH(bool, groupA);
        QFETCH(bool, groupB);
        signedInAs(permission, department);

        auto expectWarning = [](const Outcome& outcome, const QString& text) {
            QCOMPARE(outcome.boxes.size(), 1);
            QCOMPARE(outcome.boxes[0].kind, BoxKind::Warning);
            QCOMPARE(outcome.boxes[0].text, text);
            QCOMPARE(outcome.boxes[0].title, QStringLiteral("Mirt Tessel - TaoLinShe"));
            QVERIFY(outcome.opened.isEmpty());
            QVERIFY(outcome.shellOpened.isEmpty());
        };
        auto expectOnly = [](const Outcome& outcome, const QStringList& opened, const QStringList& shell) {
            QVERIFY(outcome.boxes.isEmpty());
            QCOMPARE(outcome.opened, opened);
            QCOMPARE(outcome.shellOpened, shell);
        };

        // These entries only give the not-yet message, but they still check rights first and
        // refuse when the member lacks them.
        for (const char* label : {"透明标签7", "透明标签4"}) // 任务发布, 数据统计
            expectWarning(press(QString::fromUtf8(label)), administrator ? kNotYet : kNotAdministrator);
        for (const char* label : {"透明标签10", "透明标签8"}) // A 组任务提交, A 组学术讨论
            expectWarning(press(QString::fromUtf8(label)), groupA ? kNotYet : kNotGroupA);

        Outcome admin = press(QStringLiteral("透明标签5")); // 内部管理
        if (administrator)
            expectOnly(admin, {QStringLiteral("AdminPanelWindow")}, {});
        else
            expectWarning(admin, kNotAdministrator);

        // Server login hands shellOpen an FTP URL built from testFtpHost alone; the account does
        // not appear in it.
        Outcome server = press(QStringLiteral("透明标签3")); // 服务器登录
        if (administrator)
            expectOnly(server, {}, {QStringLiteral("ftp://ftp-test.example:2121")});
        else
            expectWarning(server, kNotAdministrator);

        Outcome groupBConsole = press(QStringLiteral("透明标签11")); // B 组成员控制台
        if (groupB)
            expectOnly(groupBConsole, {QStringLiteral("GroupBConsoleWindow")}, {});
        else
            expectWarning(groupBConsole, kNotGroupB);

        // Ungated: B 组成员邀请 does nothing at all.
        expectOnly(press(QStringLiteral("透明标签12")), {}, {});
        // No entry, refused or allowed, may end the process.
        QVERIFY(desktop_->exitCodes.isEmpty());
    }

    void feedbackGate_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<bool>("allowed");
        // The rows show that only noinf=true in a Setup section blocks, that section and key names
        // ignore case, and that the value must be lowercase true: TRUE lets the member through.
        QTest::newRow("true") << QByteArray("[Setup]\r\nnoinf=true\r\n") << false;
        QTest::newRow("section in other case") << QByteArray("[setup]\r\nNOINF=true\r\n") << false;
        QTest::newRow("TRUE") << QByteArray("[Setup]\r\nnoinf=TRUE\r\n") << true;
        QTest::newRow("false") << QByteArray("[Setup]\r\nnoinf=false\r\n") << true;
        QTest::newRow("other section") << QByteArray("[Other]\r\nnoinf=true\r\n") << true;
        QTest::newRow("no file") << QByteArray() << true;
    }

    void feedbackGate()
    {
        QFETCH(QByteArray, settings);
        QFETCH(bool, allowed);
        // An empty row writes no file, and init has already removed the last one, so the no-file
        // row really has none.
        if (!settings.isEmpty())
            writeSettings(settings.toStdString());
        signedInAs(QString(), QString()); // the gate does not look at the member
        const Outcome outcome = press(QStringLiteral("透明标签9"));
        if (allowed) {
            QVERIFY(outcome.boxes.isEmpty());
            QCOMPARE(outcome.opened, QStringList{QStringLiteral("FeedbackWindow")});
        } else {
            QVERIFY(outcome.opened.isEmpty());
            QCOMPARE(outcome.boxes.size(), 1);
            QCOMPARE(outcome.boxes[0].kind, BoxKind::Information);
            QCOMPARE(outcome.boxes[0].text, QStringLiteral("此功能已被管理员阻止！"));
            // This title has no hyphen, unlike the gated warnings; both are compared exactly.
            QCOMPARE(outcome.boxes[0].title, QStringLiteral("Mirt Tessel TaoLinShe"));
        }
    }

    void myInformationOpensIdentityModal()
    {
        // The five member fields, in the same order as the edit boxes 编辑框1 to 编辑框5 are read below.
        state_.currentMember = {"alice", "组长", "李安", "a", "成员"};
        QStringList shown;
        // Reads the boxes from the opened signal, while the modal window still exists.
        connect(windows_.get(), &app::WindowManager::opened, this, [&shown](app::Window* window) {
            if (window->name() == QLatin1String("IdentityWindow")) {
                for (const char* box : {"编辑框1", "编辑框2", "编辑框3", "编辑框4", "编辑框5"})
                    shown << window->text(QString::fromUtf8(box));
            }
        });
        // press returns only after the modal window has closed.
        const Outcome outcome = press(QStringLiteral("透明标签13"));
        QCOMPARE(outcome.opened, QStringList{QStringLiteral("IdentityWindow")});
        QCOMPARE(shown, (QStringList{"alice", "组长", "李安", "a", "成员"}));
        // Modal: the press returned only once the window had gone.
        QVERIFY(!windows_->find(QStringLiteral("IdentityWindow")));
    }

    void signInAgainKeepsOtherWindows()
    {
        signedInAs(QStringLiteral("成员"), QStringLiteral("b"));
        // Opens GroupBConsoleWindow first, so the test can check that it outlives the console.
        press(QStringLiteral("透明标签11"));
        const Outcome outcome = press(QStringLiteral("透明标签6")); // 重新登录
        QCOMPARE(outcome.opened, QStringList{QStringLiteral("LoginWindow")});
        QVERIFY(console_->isClosing());
        // The console leaves the manager's list later, through the event loop, so QTRY polls for
        // it.
        QTRY_VERIFY(!windows_->windows().contains(console_));
        QVERIFY(windows_->find(QStringLiteral("GroupBConsoleWindow")));
        QVERIFY(windows_->find(QStringLiteral("LoginWindow")));
        // Signing in again leaves the current member as it was.
        QCOMPARE(state_.currentMember.department, QStringLiteral("b"));
        QVERIFY(desktop_->exitCodes.isEmpty());
    }

    void exitMarksEndTheProgram()
    {
        // exitCodes is cleared for each label so each is checked alone; the scripted exitProcess
        // only records the code, so the test goes on.
        for (const char* label : {"透明标签14", "透明标签2"}) { // 退出程序, X
            desktop_->exitCodes.clear();
            press(QString::fromUtf8(label));
            QCOMPARE(desktop_->exitCodes, QList<int>{0});
            QVERIFY(state_.exitCleanupDone());
        }
    }

    void minimiseMark()
    {
        press(QStringLiteral("透明标签1"));
        QVERIFY(console_->isMinimized());
        QVERIFY(!console_->isClosing());
    }

    void timers()
    {
        // Half a second after opening, the server check runs once: one probe, the failed
        // login on the status line, its timer stopped for good.
        QVERIFY2(probe_.running(), probe_.error().c_str());
        // Taken straight after init, before 时钟2's 500 ms period has passed, so one more log entry
        // means exactly one check.
        const size_t probesBefore = probe_.log().size();
        QCOMPARE(console_->timer(QStringLiteral("时钟2"))->period(), 500);
        QTRY_COMPARE(console_->text(QStringLiteral("标签2")), QStringLiteral("服务器连接失败！ERROR 0100 X 0010 "));
        QCOMPARE(console_->timer(QStringLiteral("时钟2"))->period(), 0);
        // Waits for more than two 500 ms periods, to show that the stopped timer sends no further
        // probe.
        QTest::qWait(1200);
        QCOMPARE(probe_.log().size(), probesBefore + 1);
        // The clock replaces the stored text.
        QTRY_VERIFY_WITH_TIMEOUT(console_->text(QStringLiteral("标签5")) != QStringLiteral("今天是：%s"), 5000);
        QVERIFY(console_->text(QStringLiteral("标签5")).startsWith(QStringLiteral("今天是：")));
        QVERIFY(console_->text(QStringLiteral("标签5")).endsWith(QStringLiteral(" 欢迎使用陶林社系统！")));
        QCOMPARE(console_->timer(QStringLiteral("时钟3"))->period(), 1000);
    }

    // A probe page that never comes: 时钟2 ticks on while the check waits for it, but the
    // check runs once; the clock is set meanwhile; the check ends within its bound.
    void serverCheckWaitsItsTurn()
    {
        testsupport::BadServer hung("hang");
        QVERIFY2(hung.running(), hung.error().c_str());
        state_.settings.probeUrl = hung.url("/");
        // Short bounds keep the hung check within the 15 s wait below.
        state_.settings.network.stallSeconds = 2;
        state_.settings.network.probeSeconds = 2;
        const QString waiting = QStringLiteral("等待部署...");
        bool clockSetDuringTheWait = false;
        QTimer watcher;
        connect(&watcher, &QTimer::timeout, this, [&] {
            // Set when any 100 ms sample finds the check still waiting with a transfer busy while
            // the clock caption has already been replaced, which shows the clock runs during the
            // wait.
            clockSetDuringTheWait |= console_->text(QStringLiteral("标签2")) == waiting &&
                                     state_.transfers().busy() &&
                                     console_->text(QStringLiteral("标签5")) != QStringLiteral("今天是：%s");
        });
        watcher.start(100);
        QTRY_COMPARE_WITH_TIMEOUT(console_->text(QStringLiteral("标签2")),
                                  QStringLiteral("计算机未联网！ERROR 0110 X 0010"), 15000);
        QVERIFY(clockSetDuringTheWait);
        QTest::qWait(1000);
        int requests = 0;
        // Counts the CONNECT lines in the server's log; although 时钟2 kept ticking, there must be
        // just one.
        for (const std::string& line : hung.log())
            requests += line == "CONNECT";
        QCOMPARE(requests, 1);
        QCOMPARE(console_->timer(QStringLiteral("时钟2"))->period(), 0);
    }

    void clockCaption_data()
    {
        QTest::addColumn<QDateTime>("time");
        QTest::addColumn<QString>("caption");
        const QString tail = QStringLiteral(" 欢迎使用陶林社系统！");
        // Zero parts are dropped only from the end: 15:32:00 loses the seconds, 15:00:00 keeps
        // only 时, and midnight shows the date alone, but 00:00:05 keeps 0时0分 because a later part
        // is non-zero.
        QTest::newRow("seconds") << QDateTime(QDate(2018, 8, 10), QTime(15, 32, 47))
                                 << "今天是：2018年8月10日15时32分47秒" + tail;
        QTest::newRow("whole minute") << QDateTime(QDate(2018, 8, 10), QTime(15, 32, 0))
                                      << "今天是：2018年8月10日15时32分" + tail;
        QTest::newRow("whole hour") << QDateTime(QDate(2018, 8, 10), QTime(15, 0, 0))
                                    << "今天是：2018年8月10日15时" + tail;
        QTest::newRow("midnight") << QDateTime(QDate(2018, 8, 10), QTime(0, 0, 0)) << "今天是：2018年8月10日" + tail;
        QTest::newRow("after midnight") << QDateTime(QDate(2018, 8, 10), QTime(0, 0, 5))
                                        << "今天是：2018年8月10日0时0分5秒" + tail;
        QTest::newRow("no leading zeros") << QDateTime(QDate(2019, 1, 1), QTime(9, 5, 3))
                                          << "今天是：2019年1月1日9时5分3秒" + tail;
    }

    void clockCaption()
    {
        QFETCH(QDateTime, time);
        QFETCH(QString, caption);
        // clockCaption is a free function, so these rows need no window or timer.
        QCOMPARE(console::clockCaption(time), caption);
    }
};

// QTEST_MAIN creates the application and runs each private slot, with init before it and cleanup
// after it for every data row.
QTEST_MAIN(ConsoleWindowTest)
#include "ConsoleWindowTest.moc"
