// The shared window behaviour, driven through small windows that borrow catalogue names.
#include "WindowTesting.h"

#include "app/ProcessState.h"
#include "app/Window.h"
#include "app/WindowManager.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWindow>

using namespace app;
using enum ControlKind;
using taolin_test::press;
using taolin_test::ScriptedDesktop;
using taolin_test::whenOpened;

namespace {

// The window size comes from the ShapeBox row, 440 by 144, as frameSizeCaptionAndCentre expects.
// Child rows name their parent, and 时钟1 is the clock the fade runs on. A parent row must come
// before its children, and byteLimit caps the user-name box at 15 bytes.
const ControlRow kFadingLayout[] = {
    {.name = "外形框1", .kind = ShapeBox, .place = {0, 0, 440, 144}},
    {.name = "标签1", .kind = Label, .parent = "外形框1", .place = {12, 5, 404, 35}, .text = "title"},
    {.name = "编辑框_登陆_用户名", .kind = EditBox, .parent = "外形框1", .place = {68, 55, 259, 20}, .byteLimit = 15},
    {.name = "编辑框_登陆_密码", .kind = EditBox, .parent = "外形框1", .place = {68, 88, 259, 20}, .password = true},
    {.name = "时钟1", .kind = Timer},
};

// Fades in and drags (the LoginWindow row).
class FadingWindow : public Window {
public:
    // The name the layout is built under and that the tests pass to open; it is also the key the
    // finished fade level is stored under in ProcessState.
    static constexpr char kName[] = "LoginWindow";
    explicit FadingWindow(WindowManager& windows) : Window(windows, kName, kFadingLayout) {}
};

// 时钟3 gets a design period of 5 that runs from the moment the window opens. The two transparent
// labels are pressed through press() to run the handlers bound below.
const ControlRow kOpenerLayout[] = {
    {.name = "外形框1", .kind = ShapeBox, .place = {0, 0, 1000, 600}},
    {.name = "openModal", .kind = TransparentLabel, .parent = "外形框1", .place = {10, 10, 100, 24}},
    {.name = "switch", .kind = TransparentLabel, .parent = "外形框1", .place = {10, 40, 100, 24}},
    {.name = "时钟1", .kind = Timer},
    {.name = "时钟3", .kind = Timer, .period = 5},
};

// Keeps a clock running, opens a modal window, and can swap itself for another window
// (the ConsoleWindow row).
class OpenerWindow : public Window {
public:
    static constexpr char kName[] = "ConsoleWindow";
    explicit OpenerWindow(WindowManager& windows) : Window(windows, kName, kOpenerLayout)
    {
        // onPress binds a control's press to a member function and onTick binds a timer's tick,
        // both by the row names in kOpenerLayout.
        onPress("openModal", &OpenerWindow::openModal);
        onPress("switch", &OpenerWindow::switchWindow);
        onTick("时钟3", &OpenerWindow::clock);
    }
    // Public so the tests can read what the handlers and the clock did.
    int ticks = 0;
    QStringList steps;
    bool stillOpenAfterClose = false;

private:
    void clock() { ++ticks; }
    // openModal does not return until the modal window closes, so steps holds before, then
    // whatever the modal's callback adds, then after.
    void openModal()
    {
        steps << "before";
        windows().openModal(QStringLiteral("IdentityWindow"));
        steps << "after";
    }
    // requestClose only marks the window as closing. The handler keeps running with the window
    // still visible, and because AdminPanelWindow opens before this window goes, lastWindowClosed
    // does not fire.
    void switchWindow()
    {
        requestClose();
        windows().open(QStringLiteral("AdminPanelWindow"));
        stillOpenAfterClose = isVisible();
    }
};

// A 200 by 100 window; 时钟1 is present because these windows fade too.
const ControlRow kSmallLayout[] = {
    {.name = "外形框1", .kind = ShapeBox, .place = {0, 0, 200, 100}},
    {.name = "退出", .kind = TransparentLabel, .parent = "外形框1", .place = {4, 4, 88, 24}, .text = "退出"},
    {.name = "时钟1", .kind = Timer},
};

// A plain fading window that closes on its "退出" label; name from the template argument.
template <const char* Name>
class SmallWindow : public Window {
public:
    // Each distinct Name pointer makes a distinct class, so one template gives IdentityWindow,
    // AdminPanelWindow and SuccessWindow their own types to register.
    static constexpr const char* kName = Name;
    explicit SmallWindow(WindowManager& windows) : Window(windows, Name, kSmallLayout)
    {
        onPress("退出", &SmallWindow::quit);
    }

private:
    void quit() { requestClose(); }
};

// Namespace-scope arrays have static storage, which a pointer template argument needs.
constexpr char kIdentity[] = "IdentityWindow";
constexpr char kAdminPanel[] = "AdminPanelWindow";
constexpr char kSuccess[] = "SuccessWindow";

// Types text key by key, as a keyboard (or an input method) would.
void type(QWidget* box, const QString& text)
{
    // Key code 0 with the character as the event text makes QLineEdit insert it as typed input,
    // one character per event, so limits apply as each key arrives.
    for (const QChar ch : text) {
        QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(box, &key);
    }
}

// The first 10 is the alpha set when the window opens. The fade clock then sets 10, 20, up to 240,
// so the list has 25 entries, with 10 appearing twice.
QList<int> expectedFade()
{
    QList<int> alphas{10};
    for (int alpha = 10; alpha <= 240; alpha += 10)
        alphas << alpha;
    return alphas;
}

} // namespace

// QtTest runs init before and cleanup after every private slot, so each test gets a fresh
// ProcessState, desktop and WindowManager.
class WindowFrameworkTest : public QObject {
    Q_OBJECT

    ProcessState state;
    // state is declared before windows, so it outlives the manager that writes fade levels into
    // it. cleanup destroys windows before desktop, the reverse of their declaration order.
    std::unique_ptr<WindowManager> windows;
    std::unique_ptr<ScriptedDesktop> desktop;

private slots:
    void init()
    {
        // Reassigning clears any fade levels stored by an earlier test.
        state = ProcessState{};
        desktop = std::make_unique<ScriptedDesktop>();
        windows = std::make_unique<WindowManager>(state);
        windows->define<FadingWindow>();
        windows->define<OpenerWindow>();
        windows->define<SmallWindow<kIdentity>>();
        windows->define<SmallWindow<kAdminPanel>>();
    }
    void cleanup()
    {
        windows.reset();
        desktop.reset();
    }

    void timerPeriodRules()
    {
        // The timer works with a null parent. A negative period reads back as 0, a period of 20
        // ticks, and setting 0 stops it so that no tick arrives in the next 60.
        WindowTimer timer(nullptr);
        QSignalSpy ticks(&timer, &WindowTimer::tick);
        timer.setPeriod(-5);
        QCOMPARE(timer.period(), 0);
        timer.setPeriod(20);
        QCOMPARE(timer.period(), 20);
        QTRY_VERIFY(ticks.count() >= 1);
        timer.setPeriod(0);
        const int stopped = ticks.count();
        QTest::qWait(60);
        QCOMPARE(ticks.count(), stopped);

        // Setting the same period does not restart: the tick still comes on time.
        timer.setPeriod(100);
        // If each setPeriod(100) restarted the timer, the last one at about 120 would push the
        // tick to about 220, past the 200 limit. Left running, it ticks near 100.
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < 6; ++i) {
            QTest::qWait(20);
            timer.setPeriod(100);
        }
        QTRY_COMPARE_WITH_TIMEOUT(ticks.count(), stopped + 1, 500);
        QVERIFY2(clock.elapsed() < 200, "a repeated period restarted the timer");

        // A negative period stops like 0.
        timer.setPeriod(-1);
        QCOMPARE(timer.period(), 0);
    }

    void designPeriodStartsWithTheWindow()
    {
        // open returns a Window*, and init registered ConsoleWindow as OpenerWindow, so the cast
        // reaches its counters.
        auto* opener = static_cast<OpenerWindow*>(windows->open("ConsoleWindow"));
        QCOMPARE(opener->timer("时钟3")->period(), 5);
        QTRY_VERIFY(opener->ticks > 0);
    }

    void fadeInRunsTenToTwoFortyThenStops()
    {
        // Right after open, only the initial alpha 10 is set and no fade level is stored. The fade
        // then runs on 时钟1, whose period is set to 0 once 240 is reached. The final level is kept
        // as the text "240", both on the window and in ProcessState, and the opacity is 240 of
        // 255.
        Window* window = windows->open("LoginWindow");
        QVERIFY(window);
        QCOMPARE(window->alphaHistory(), QList<int>{10});
        QCOMPARE(window->fadeLevel(), std::string());
        QTRY_COMPARE(window->timer("时钟1")->period(), 0);
        QCOMPARE(window->alphaHistory(), expectedFade());
        QCOMPARE(window->fadeLevel(), std::string("240"));
        QCOMPARE(state.fadeLevels.value("LoginWindow"), std::string("240"));
        QCOMPARE(window->windowOpacity(), 240 / 255.0);

        // Opening it again only brings it to the front: same window, no second fade.
        QCOMPARE(windows->open("LoginWindow"), window);
        QTest::qWait(50);
        QCOMPARE(window->alphaHistory(), expectedFade());
    }

    void alphaOutsideRangeCountsAsOpaque()
    {
        // setAlpha records 255 for values above 255 or below 0, while 0 is kept. mid(1) drops the
        // 10 set on opening.
        Window* window = windows->open("IdentityWindow");
        window->setAlpha(300);
        window->setAlpha(-1);
        window->setAlpha(0);
        QCOMPARE(window->alphaHistory().mid(1), (QList<int>{255, 255, 0}));
    }

    void frameSizeCaptionAndCentre()
    {
        // Frameless, sized by its ShapeBox row and centred on the primary screen.
        Window* window = windows->open("LoginWindow");
        QVERIFY(window->windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(window->isWindow());
        QCOMPARE(window->size(), QSize(440, 144));
        QCOMPARE(window->windowTitle(), QString("Mirt System of management"));
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QCOMPARE(window->geometry().center(), screen.center());

        // An empty caption stays empty to the eye; the desktop never gets the program's name.
        windows->define<SmallWindow<kSuccess>>();
        QCOMPARE(windows->open("SuccessWindow")->windowHandle()->title(), QString(" "));

        // A password box shows a star for each character.
        auto* password = window->control<QLineEdit>("编辑框_登陆_密码");
        password->setText("abc");
        QCOMPARE(password->displayText(), QString("***"));
    }

    void modalOpenWaitsWhileOtherTimersTick()
    {
        // whenOpened runs its callback once IdentityWindow opens, while openModal is still waiting
        // inside the press below. The callback checks the opener is disabled, lets its clock tick
        // more than three more times, then presses 退出 so the wait ends. Afterwards the opener is
        // enabled again and IdentityWindow is gone.
        auto* opener = static_cast<OpenerWindow*>(windows->open("ConsoleWindow"));
        bool openerDisabled = false;
        int ticksWhenShown = 0;
        whenOpened(*windows, "IdentityWindow", [&](Window& modal) {
            openerDisabled = !opener->isEnabled();
            ticksWhenShown = opener->ticks;
            opener->steps << "shown";
            // The opener's clock goes on while the modal window is open.
            QTRY_VERIFY(opener->ticks > ticksWhenShown + 3);
            press(modal, "退出");
        });
        press(*opener, "openModal");
        QCOMPARE(opener->steps, (QStringList{"before", "shown", "after"}));
        QVERIFY(openerDisabled);
        QVERIFY(opener->isEnabled());
        QVERIFY(!windows->find("IdentityWindow"));
    }

    void modalOpenOfAnOpenWindowReturnsAtOnce()
    {
        // openModal on a window that is already open returns without a nested wait and leaves the
        // same instance in place.
        Window* identity = windows->open("IdentityWindow");
        windows->openModal("IdentityWindow");  // would hang if it waited
        QCOMPARE(windows->find("IdentityWindow"), identity);
    }

    void handlerClosesItsWindowAndOpensAnother()
    {
        // The spy confirms that no last-window signal fires while one window replaces another.
        QSignalSpy last(windows.get(), &WindowManager::lastWindowClosed);
        auto* opener = static_cast<OpenerWindow*>(windows->open("ConsoleWindow"));
        QPointer<Window> old = opener;
        press(*opener, "switch");
        // The rest of the handler ran with the window still there; now it counts as not open.
        QVERIFY(opener->stillOpenAfterClose);
        QVERIFY(!windows->find("ConsoleWindow"));
        QVERIFY(windows->find("AdminPanelWindow"));
        // The old window is deleted only after the handler has returned, so QTRY waits for the
        // QPointer to clear.
        QTRY_VERIFY(!old);
        QCOMPARE(last.count(), 0);
    }

    void closingWindowIsNotOpenForALaterOpen()
    {
        // A window asked to close no longer counts as open, so the second open builds a new
        // instance that starts its own fade from 10.
        Window* first = windows->open("IdentityWindow");
        first->requestClose();
        Window* second = windows->open("IdentityWindow");
        QVERIFY(second != first);
        QCOMPARE(windows->find("IdentityWindow"), second);
        QCOMPARE(second->alphaHistory(), QList<int>{10});
    }

    void escClosesEvenFromAnEditBox()
    {
        Window* window = windows->open("LoginWindow");
        QPointer<Window> watch = window;
        auto* box = window->control<QLineEdit>("编辑框_登陆_用户名");
        // Escape pressed in the edit box still reaches the window's close path: isClosing is set
        // at once, and the window is deleted later.
        QTest::keyClick(box, Qt::Key_Escape);
        QVERIFY(window->isClosing());
        QTRY_VERIFY(!watch);
    }

    void platformCloseGoesTheSameWay()
    {
        Window* window = windows->open("IdentityWindow");
        QPointer<Window> watch = window;
        // QWidget::close, as the platform's close button sends it, marks the window closing just
        // as requestClose does.
        window->close();
        QVERIFY(window->isClosing());
        QTRY_VERIFY(!watch);
    }

    void lastWindowClosingIsSignalledOnce()
    {
        // Closing one of two windows sends no signal. Only closing the last one does, exactly
        // once, after which the manager lists no windows.
        QSignalSpy last(windows.get(), &WindowManager::lastWindowClosed);
        Window* a = windows->open("IdentityWindow");
        Window* b = windows->open("AdminPanelWindow");
        a->requestClose();
        QTest::qWait(10);
        QCOMPARE(last.count(), 0);
        b->requestClose();
        QTRY_COMPARE(last.count(), 1);
        QVERIFY(windows->windows().isEmpty());
    }

    void tabFollowsControlOrder()
    {
        // Tab order follows the row order of kFadingLayout, with the user box before the password
        // box.
        Window* window = windows->open("LoginWindow");
        auto* user = window->control<QLineEdit>("编辑框_登陆_用户名");
        auto* password = window->control<QLineEdit>("编辑框_登陆_密码");
        QCOMPARE(user->nextInFocusChain(), password);
        QCOMPARE(password->echoMode(), QLineEdit::Password);
    }

    void editBoxRefusesTypingBeyondItsByteLimit()
    {
        // The limit counts GBK bytes, two for each of these Chinese characters. Seven make 14
        // bytes, and an eighth would make 16, past 15, so further characters are refused. Plain
        // letters are one byte each, so of 17 typed, 15 are kept.
        Window* window = windows->open("LoginWindow");
        auto* box = window->control<QLineEdit>("编辑框_登陆_用户名");
        box->setFocus();
        type(box, QString("陶林社陶林社陶林社"));  // 9 characters, 18 bytes
        QCOMPARE(window->text("编辑框_登陆_用户名"), QString("陶林社陶林社陶"));
        box->clear();
        type(box, QString("abcdefghijklmnopq"));
        QCOMPARE(box->text(), QString("abcdefghijklmno"));
    }

    void dragMovesOnlyWindowsMarkedSo()
    {
        // Sends press, move and release with global positions start and start plus delta, then
        // returns the window's resulting position.
        const auto dragBy = [](Window& window, QWidget* on, QPoint delta) {
            const QPoint start = on->mapToGlobal(QPoint(2, 2));
            QMouseEvent down(QEvent::MouseButtonPress, QPointF(2, 2), on->mapFromGlobal(start), start,
                             Qt::LeftButton, Qt::LeftButton, {});
            QApplication::sendEvent(on, &down);
            QMouseEvent move(QEvent::MouseMove, QPointF(2, 2) + delta, start + delta, start + delta, Qt::NoButton,
                             Qt::LeftButton, {});
            QApplication::sendEvent(on, &move);
            QMouseEvent up(QEvent::MouseButtonRelease, QPointF(2, 2) + delta, start + delta, start + delta,
                           Qt::LeftButton, Qt::NoButton, {});
            QApplication::sendEvent(on, &up);
            return window.pos();
        };
        Window* login = windows->open("LoginWindow");
        const QPoint before = login->pos();
        // Dragging on LoginWindow's label moves the window by the full delta, while SuccessWindow
        // stays put even when dragged on its ShapeBox.
        QCOMPARE(dragBy(*login, login->control("标签1"), QPoint(30, 20)), before + QPoint(30, 20));

        windows->define<SmallWindow<kSuccess>>();
        Window* success = windows->open("SuccessWindow");
        const QPoint fixed = success->pos();
        QCOMPARE(dragBy(*success, success->control("外形框1"), QPoint(30, 20)), fixed);
    }

    void builderNamesControlsAndRefusesFaultyTables()
    {
        // buildControls returns an empty string on success and an error text otherwise. Rows find
        // their parent by name, a timer may sit under a ShapeBox, and label text keeps its CR LF.
        QWidget host;
        const ControlRow good[] = {
            {.name = "外形框1", .kind = ShapeBox, .place = {0, 0, 100, 100}},
            {.name = "标签2", .kind = Label, .parent = "外形框1", .place = {1, 2, 30, 40}, .text = "a\r\nb"},
            {.name = "时钟1", .kind = Timer, .parent = "外形框1"},
        };
        QCOMPARE(buildControls(host, good), QString());
        auto* label = host.findChild<QLabel*>("标签2");
        QVERIFY(label);
        QCOMPARE(label->parentWidget()->objectName(), QString("外形框1"));
        QCOMPARE(label->geometry(), QRect(1, 2, 30, 40));
        QCOMPARE(controlText(label), QString("a\r\nb"));
        QVERIFY(host.findChild<WindowTimer*>("时钟1"));

        const ControlRow childFirst[] = {
            {.name = "标签1", .kind = Label, .parent = "外形框1"},
            {.name = "外形框1", .kind = ShapeBox},
        };
        const ControlRow twice[] = {{.name = "a", .kind = Label}, {.name = "a", .kind = Label}};
        const ControlRow timerParent[] = {{.name = "t", .kind = Timer}, {.name = "b", .kind = Label, .parent = "t"}};
        // A child row before its parent, a duplicate name and a timer used as a parent are each
        // refused, and a refused table adds no child to the host at all.
        for (std::span<const ControlRow> faulty : {std::span<const ControlRow>(childFirst),
                                                    std::span<const ControlRow>(twice),
                                                    std::span<const ControlRow>(timerParent)}) {
            QWidget empty;
            QVERIFY(!buildControls(empty, faulty).isEmpty());
            QVERIFY(empty.children().isEmpty());
        }
    }

    void windowWithAFaultyTableDoesNotOpen()
    {
        // FeedbackWindow fades, so it needs 时钟1, which this table leaves out.
        windows->define("FeedbackWindow", [](WindowManager& w) {
            return new Window(w, "FeedbackWindow", std::span<const ControlRow>(kSmallLayout).first(2));
        });
        // open logs a warning naming the missing control and returns null. An undefined name also
        // gives null, and neither case leaves a window behind.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("window FeedbackWindow not opened: .*时钟1"));
        QVERIFY(!windows->open("FeedbackWindow"));
        QVERIFY(!windows->open("NoSuchWindow"));
        QVERIFY(windows->windows().isEmpty());
    }
};

// QTEST_MAIN creates the QApplication and runs the slots. The moc include is needed because the
// Q_OBJECT class is declared in this source file.
QTEST_MAIN(WindowFrameworkTest)
#include "WindowFrameworkTest.moc"
