// The shell's own windows, the instance guard, exitProgram and the real message box.
#include "WindowTesting.h"

#include "app/Exit.h"
#include "app/InstanceGuard.h"
#include "app/ProcessState.h"
#include "app/ShutdownNoticeWindow.h"
#include "app/SplashWindow.h"
#include "app/SuccessWindow.h"
#include "platform/ProcessList.h"
#include "platform/WidgetDesktop.h"
#include "support/LocalServer.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cmath>

using namespace app;
using taolin_test::press;
using taolin_test::ScriptedDesktop;
using taolin_test::whenOpened;

namespace {

// Opens SuccessWindow modal from a handler, as every opener of it does.
const ControlRow kOpenerLayout[] = {
    {.name = "外形框1", .kind = ControlKind::ShapeBox, .place = {0, 0, 100, 100}},
    {.name = "go", .kind = ControlKind::TransparentLabel, .parent = "外形框1", .place = {0, 0, 50, 50}},
    {.name = "时钟1", .kind = ControlKind::Timer},
};
class OpenerWindow : public Window {
public:
    static constexpr char kName[] = "AdminPanelWindow";
    explicit OpenerWindow(WindowManager& windows) : Window(windows, kName, kOpenerLayout)
    {
        onPress("go", &OpenerWindow::go);
    }
    bool returned = false;

private:
    void go()
    {
        windows().openModal("SuccessWindow");
        returned = true;
    }
};

} // namespace

class ShellWindowsTest : public QObject {
    Q_OBJECT

    ProcessState state;
    std::unique_ptr<WindowManager> windows;
    std::unique_ptr<ScriptedDesktop> desktop;
    // This copy runs alone, whatever else runs on the machine.
    taolin_test::ScriptedProcessList processes{{"bash", "taolin"}, "taolin"};
    // Period of the splash timer each time the start-up fetch was handed over.
    QList<int> fetches;

private slots:
    void init()
    {
        state = ProcessState{};
        desktop = std::make_unique<ScriptedDesktop>();
        windows = std::make_unique<WindowManager>(state);
        fetches.clear();
        windows->define<SplashWindow>(SplashWindow::StartupFetch(
            [this](Window& splash) { fetches << splash.timer("时钟1")->period(); }));
        windows->define<ShutdownNoticeWindow>();
        windows->define<SuccessWindow>();
        windows->define<OpenerWindow>();
    }
    void cleanup()
    {
        windows.reset();
        desktop.reset();
    }

    void instanceGuardCountsExactNames_data()
    {
        QTest::addColumn<QStringList>("running");
        QTest::addColumn<bool>("second");
        QTest::newRow("only this one") << QStringList{"bash", "taolin", "Xvfb"} << false;
        QTest::newRow("another copy") << QStringList{"taolin", "bash", "taolin"} << true;
        QTest::newRow("three copies") << QStringList{"taolin", "taolin", "taolin"} << true;
        QTest::newRow("other letter case") << QStringList{"taolin", "Taolin", "TAOLIN"} << false;
        QTest::newRow("trailing blank") << QStringList{"taolin", "taolin "} << false;
        QTest::newRow("another name") << QStringList{"taolin", "taolin-copy"} << false;
        QTest::newRow("list unreadable") << QStringList{} << false;
    }
    void instanceGuardCountsExactNames()
    {
        QFETCH(QStringList, running);
        QFETCH(bool, second);
        std::vector<std::string> names;
        for (const QString& name : running)
            names.push_back(name.toStdString());
        const InstanceGuard guard([names] { return names; }, "taolin");
        QCOMPARE(guard.isSecondInstance(), second);
    }

    // The platform's list holds this very program by its own name. (How many times is not
    // asked: another copy of this test may run on the same machine.)
    void realProcessListHoldsThisProgram()
    {
        QVERIFY(!platform::ownExecutableName().empty());
        const std::vector<std::string> running = platform::runningExecutableNames();
        QVERIFY(std::count(running.begin(), running.end(), platform::ownExecutableName()) >= 1);
    }

    void splashSetUpAsFirstCopy()
    {
        state.wizardMode = 95;
        Window* splash = windows->open("SplashWindow");
        QVERIFY(splash);
        QCOMPARE(splash->timer("时钟1")->period(), 1000);
        QCOMPARE(state.wizardMode, 0);
        QCOMPARE(state.clientVersionTag, QString("true"));
        QVERIFY(splash->alphaHistory().isEmpty());
        QVERIFY(!windows->find("ShutdownNoticeWindow"));
        QVERIFY(!splash->control<QLabel>("图片框1")->pixmap().isNull());
        QCOMPARE(splash->text("标签1"), QString("内 测 版"));
    }

    // The fetch is handed over once, with the timer already stopped.
    void splashFirstTickStopsTheTimerAndHandsOver()
    {
        Window* splash = windows->open("SplashWindow");
        emit splash->timer("时钟1")->tick();
        QCOMPARE(fetches, QList<int>{0});
        QCOMPARE(splash->timer("时钟1")->period(), 0);
    }

    void shutdownNoticeBeepsShowsItsTextAndEndsTheProgram()
    {
        Window* notice = windows->open("ShutdownNoticeWindow");
        QCOMPARE(desktop->beeps, 1);
        QCOMPARE(notice->alphaHistory(), QList<int>{230});
        QCOMPARE(notice->windowTitle(), QString("Mirt System"));
        QCOMPARE(notice->text("标签2"),
                 QString("Mirt Corporation 9.133\r\nApplication:陶林社内部管理程序\r\nSystem:Windows or NT32 down\r\n"
                         "GUI System:Mirt System 6.0(0X01001110)\r\nRequest : Found a safe problem, the program will "
                         "be shut off\r\nThe request was rejected\r\nBecause it is not safe, and against the Mirt "
                         "Corporation`s subsidiary of safety regulations. Easily accessed by hackers\r\nThe "
                         "code:00100010 X 001010010"));
        QCOMPARE(notice->text("标签3"), QString("Security mechanisms start"));
        QCOMPARE(notice->text("标签1"), QString("Program error"));

        // The covering label lies above the texts: a press on any of them reaches it.
        for (const QPoint at : {QPoint(20, 20), QPoint(200, 150), QPoint(270, 240), QPoint(520, 300)})
            QCOMPARE(notice->childAt(at)->objectName(), QString("透明标签1"));

        state.libraryNames = {"a.txt"};
        QTest::mouseClick(notice->childAt(QPoint(200, 150)), Qt::RightButton);
        QVERIFY(desktop->exitCodes.isEmpty());
        press(*notice, "透明标签1");
        QCOMPARE(desktop->exitCodes, QList<int>{0});
        QVERIFY(state.exitCleanupDone());
        QVERIFY(state.libraryNames.isEmpty());
    }

    void exitCleanupRunsOnce()
    {
        state.currentMember.name = "x";
        exitProgram(state);
        state.currentMember.name = "set after the clean-up";
        exitProgram(state);
        QCOMPARE(desktop->exitCodes, (QList<int>{0, 0}));
        QCOMPARE(state.currentMember.name, QString("set after the clean-up"));
    }

    // The clean-up releases the transfer context too: its FTP connection says goodbye.
    void exitCleanupClosesTheFtpConnection()
    {
        testsupport::TempDir root;
        testsupport::FtpServer ftp({{"member", "member-pass", root.path()}});
        QVERIFY2(ftp.running(), ftp.error().c_str());
        QVERIFY(state.transfers().ftpConnect(ftp.host(), "member", "member-pass"));
        QVERIFY(ftp.log().back() != "QUIT");
        exitProgram(state);
        QCOMPARE(ftp.log().back(), std::string("QUIT"));
    }

    void successWindowHoldsItsOpenerUntilPressed()
    {
        auto* opener = static_cast<OpenerWindow*>(windows->open("AdminPanelWindow"));
        bool pressedWhileOpenerWaited = false;
        whenOpened(*windows, "SuccessWindow", [&](Window& success) {
            QCOMPARE(success.alphaHistory(), QList<int>{200});
            QCOMPARE(success.childAt(QPoint(300, 100))->objectName(), QString("透明标签1"));
            QVERIFY(success.text("标签2").endsWith("And this is you command:\r\n"));
            pressedWhileOpenerWaited = !opener->returned;
            press(success, "透明标签1");
        });
        press(*opener, "go");
        QVERIFY(pressedWhileOpenerWaited);
        QVERIFY(opener->returned);
        QCOMPARE(desktop->beeps, 1);
    }

    // The real box, answered from inside its own nested loop.
    void realConfirmationBoxGivesCancelOnEscAndZeroOnOk()
    {
        QVERIFY(platform::loadChineseQtTexts());
        platform::WidgetDesktop real;
        const auto answer = [](std::function<void(QMessageBox&)> act) {
            QTimer::singleShot(0, [act] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                QVERIFY(box);
                act(*box);
            });
        };
        answer([](QMessageBox& box) {
            QCOMPARE(box.windowTitle(), QString("标题"));
            QCOMPARE(box.text(), QString("第一行\n第二行"));
            QTest::keyClick(&box, Qt::Key_Escape);
        });
        QCOMPARE(real.messageBox(platform::BoxKind::Confirmation, "第一行\r\n第二行", "标题"), platform::kBoxCancel);

        answer([](QMessageBox& box) { box.close(); });
        QCOMPARE(real.messageBox(platform::BoxKind::Confirmation, "t", "t"), platform::kBoxCancel);

        answer([](QMessageBox& box) { box.button(QMessageBox::Ok)->click(); });
        QCOMPARE(real.messageBox(platform::BoxKind::Confirmation, "t", "t"), platform::kBoxOk);

        answer([](QMessageBox& box) {
            QCOMPARE(box.icon(), QMessageBox::Warning);
            // Qt's own button text in Chinese, and no icon on the button.
            QCOMPARE(box.button(QMessageBox::Ok)->text(), QString("确定"));
            QVERIFY(box.button(QMessageBox::Ok)->icon().isNull());
            QVERIFY(!box.button(QMessageBox::Cancel));
            QTest::keyClick(&box, Qt::Key_Escape);
        });
        QCOMPARE(real.messageBox(platform::BoxKind::Warning, "t", "t"), platform::kBoxOk);
    }

    // "*.*" means every file, as members know it: a name without a dot shows too.
    void realFileDialogShowsEveryFileUnderStarDotStar()
    {
        QTemporaryDir folder;
        for (const char* name : {"a.txt", "README"}) {
            QFile file(folder.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        platform::WidgetDesktop real;
        QStringList shown;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            // What the list shows, once the folder has been read.
            const auto* list = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView"));
            const auto listed = [&] { return list ? list->model()->rowCount(list->rootIndex()) : 0; };
            if (!QTest::qWaitFor([&] { return listed() == 2; }, 5000))
                qInfo("the dialog lists %d of 2 files", listed());
            for (int row = 0; row < listed(); ++row)
                shown << list->model()->index(row, 0, list->rootIndex()).data().toString();
            dialog->reject();
        });
        platform::FileDialogRequest request;
        request.title = "t";
        request.filters = {{"所有文件", "*.*"}};
        request.initialFolder = folder.path();
        QCOMPARE(real.fileDialog(request), QString());
        shown.sort();
        QCOMPARE(shown, (QStringList{"README", "a.txt"}));
    }

    // A text taller than the screen scrolls inside the box; the box and its OK button
    // stay on the screen. A short text is laid out as ever, without a scroll area.
    void realBoxWithALongTextStaysOnTheScreen()
    {
        platform::WidgetDesktop real;
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        for (const QString& text : {QString(5119, u'长'), QStringLiteral("短")}) {
            bool scrolls = false;
            QTimer::singleShot(0, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                QVERIFY(box);
                QVERIFY(QTest::qWaitForWindowExposed(box));
                QVERIFY2(box->frameGeometry().height() <= screen.height(), qPrintable(QString::number(box->height())));
                QAbstractButton* ok = box->button(QMessageBox::Ok);
                QVERIFY(ok->isVisible());
                QVERIFY(box->rect().contains(QRect(ok->mapTo(box, QPoint(0, 0)), ok->size())));
                QCOMPARE(box->text(), text);
                scrolls = box->findChild<QAbstractScrollArea*>() != nullptr;
                ok->click();
            });
            QCOMPARE(real.messageBox(platform::BoxKind::Information, text, "陶林社内部公告"), platform::kBoxOk);
            QCOMPARE(scrolls, text.size() > 1);
        }
    }

    // A line without a break (a path, a URL, a name from a server) wraps inside the box,
    // which stays within the screen's width as it stays within its height; short and
    // tall texts alike. The text is shown whole: the label, or the area it scrolls in,
    // has room for all its lines, and the area is no taller than its wrapped lines need.
    void realBoxWithALongUnbrokenLineStaysWithinTheScreen_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("one long word") << QString(3000, u'x');
        QTest::newRow("a long word among short lines")
            << QStringLiteral("开头\n") + QString(3000, u'x') + QStringLiteral("\n结尾");
        QTest::newRow("a long word in a tall text") << QString(3000, u'x') + QString(200, u'\n') + "y";
        QTest::newRow("a long path") << "/" + QStringList(300, QStringLiteral("folder")).join(u'/');
        QTest::newRow("a long link") << "http://example.com/" + QString(600, u'a') + "?x=" + QString(600, u'b');
        QTest::newRow("a short announcement with a long link")
            << QStringLiteral("<html><body><b>新版本</b>已发布，请下载：<br>http://example.com/download/")
                   + QString(200, u'a') + QStringLiteral(".zip</body></html>");
    }

    void realBoxWithALongUnbrokenLineStaysWithinTheScreen()
    {
        QFETCH(QString, text);
        platform::WidgetDesktop real;
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // What the box shows, looked at while it is open; it is answered whatever was seen.
        QRect box, ok, shown;
        QString boxText, shownText;
        int sideways = -1;
        bool wrapped = false;
        int blank = 0; // Height of the area below its last line.
        QTimer::singleShot(0, [&] {
            auto* open = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(open);
            QAbstractButton* button = open->button(QMessageBox::Ok);
            if (QTest::qWaitForWindowExposed(open)) {
                box = open->frameGeometry();
                ok = QRect(button->mapTo(open, QPoint(0, 0)), button->size());
                boxText = open->text();
                // A text that breaks between words stays in the label; one that does not
                // goes to a text area that wraps anywhere.
                if (auto* area = open->findChild<QTextEdit*>(); area && area->isVisible()) {
                    shown = QRect(area->mapTo(open, QPoint(0, 0)), area->size());
                    shownText = area->toPlainText();
                    sideways = area->horizontalScrollBar()->maximum();
                    wrapped = area->document()->size().width() <= area->viewport()->width();
                    blank = area->viewport()->height() - int(std::ceil(area->document()->size().height()));
                } else if (auto* label = open->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
                    shown = QRect(label->mapTo(open, QPoint(0, 0)), label->size());
                    shownText = label->text();
                    sideways = 0;
                    wrapped = label->minimumSizeHint().width() <= label->width()
                              && label->heightForWidth(label->width()) <= label->height();
                }
            }
            button->click();
        });
        QCOMPARE(real.messageBox(platform::BoxKind::Information, text, "陶林社内部公告"), platform::kBoxOk);
        QVERIFY2(box.width() <= screen.width() && box.height() <= screen.height(),
                 qPrintable(QStringLiteral("%1x%2").arg(box.width()).arg(box.height())));
        QVERIFY(QRect(QPoint(0, 0), box.size()).contains(ok));
        QVERIFY(QRect(QPoint(0, 0), box.size()).contains(shown));
        QVERIFY2(shown.width() <= std::min(500, screen.width() / 2) + 30, qPrintable(QString::number(shown.width())));
        QCOMPARE(boxText, text);
        QCOMPARE(shownText, text);
        QCOMPARE(sideways, 0);
        QVERIFY(wrapped);
        QVERIFY2(blank <= 2, qPrintable(QStringLiteral("%1 px blank").arg(blank)));
    }

    // A save dialog that asks for an existing folder says so and stays open when the
    // folder typed in does not exist.
    void realSaveDialogAsksForAnExistingFolder()
    {
        QTemporaryDir folder;
        platform::WidgetDesktop real;
        const QString missing = folder.filePath("missing/x.txt");
        QStringList seen;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog);
            seen << "dialog";
            dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(missing);
            QTimer::singleShot(0, [&] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                QVERIFY(box);
                seen << box->windowTitle() + "|" + box->text();
                QTimer::singleShot(0, [&] {
                    auto* again = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
                    QVERIFY(again);
                    seen << "dialog";
                    again->reject();
                });
                box->button(QMessageBox::Ok)->click();
            });
            static_cast<QDialog*>(dialog)->accept(); // as the dialog's own button does
        });
        platform::FileDialogRequest request;
        request.mode = platform::FileDialogRequest::Mode::Save;
        request.title = "保存";
        request.initialFolder = folder.path();
        request.folderMustExist = true;
        QCOMPARE(real.fileDialog(request), QString());
        QCOMPARE(seen, (QStringList{"dialog",
                                    "保存|文件夹“" + QDir::toNativeSeparators(folder.filePath("missing"))
                                        + "”不存在。\n请检查路径是否正确。",
                                    "dialog"}));
    }
};

QTEST_MAIN(ShellWindowsTest)
#include "ShellWindowsTest.moc"
