// LoginWindow's boxes and keys, the 退出 mark, and IdentityWindow: none needs a database.
#include "WindowTesting.h"

#include "app/ProcessState.h"
#include "db/IdentityWindow.h"
#include "db/LoginWindow.h"
#include "support/LocalServer.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

using taolin_test::press;
using taolin_test::ScriptedDesktop;
using taolin_test::whenOpened;

namespace {

// Object names by which the two login boxes are looked up among the window's controls.
const QString kUser = QStringLiteral("编辑框_登陆_用户名");
const QString kPassword = QStringLiteral("编辑框_登陆_密码");

// Types text one character at a time, as a keyboard or input method hands it over
// (QTest::keyClicks takes Latin-1 only).
void typeText(QWidget* target, const QString& text)
{
    // Each character goes in its own key press, carrying the character as its event text, so the
    // box's byte limit sees the characters one by one as they arrive.
    for (const QChar character : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(character));
        QApplication::sendEvent(target, &press);
    }
}

} // namespace

// Every test shares the run directory, and it holds no data.mdb, so any sign-in attempt here ends
// in the missing-database message. init rebuilds the state, the scripted desktop and the window
// manager before each test.
class LoginBoxesTest : public QObject {
    Q_OBJECT

    testsupport::TempDir runDirectory; // no data.mdb in it
    // Reassigned in init, so the member and counts one test leaves behind do not reach the next.
    app::ProcessState state;
    std::unique_ptr<app::WindowManager> windows;
    std::unique_ptr<ScriptedDesktop> desktop;
    app::Window* login = nullptr;

    QLineEdit* box(const QString& name) const { return login->control<QLineEdit>(name); }

private slots:
    // Both windows are defined, but only LoginWindow is opened here; identityShown opens
    // IdentityWindow later as a modal.
    void init()
    {
        state = app::ProcessState{};
        state.runDirectory = QString::fromStdString(runDirectory.path().string());
        desktop = std::make_unique<ScriptedDesktop>();
        windows = std::make_unique<app::WindowManager>(state);
        windows->define<db::LoginWindow>();
        windows->define<db::IdentityWindow>();
        login = windows->open(QStringLiteral("LoginWindow"));
        QVERIFY(login);
    }

    void cleanup()
    {
        windows.reset();
        desktop.reset();
    }

    void opensReadyForTyping()
    {
        QCOMPARE(login->size(), QSize(440, 144));
        QCOMPARE(login->windowTitle(), QStringLiteral("Mirt System of management"));
        QCOMPARE(login->text(QStringLiteral("标签1")), QStringLiteral("MTS - Login"));
        QCOMPARE(login->focusWidget(), box(kUser));
        QCOMPARE(box(kPassword)->echoMode(), QLineEdit::Password);
        QCOMPARE(box(kUser)->echoMode(), QLineEdit::Normal);
        QCOMPARE(login->alphaHistory().first(), 10);
    }

    // The limit is 15 GBK bytes, where a Latin letter takes one byte and a Chinese character two.
    // Sixteen letters keep fifteen. Eight characters need 16 bytes, so seven (14) remain. Seven
    // characters and "ab" keep only "a", for 15 bytes. "a" plus seven characters is exactly 15 and
    // is kept whole.
    void fifteenGbkBytes_data()
    {
        QTest::addColumn<QString>("boxName");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        for (const QString& name : {kUser, kPassword}) {
            const QByteArray tag = name == kUser ? "user " : "password ";
            QTest::newRow(tag + "16 Latin") << name << "abcdefghijklmnop" << "abcdefghijklmno";
            QTest::newRow(tag + "8 Chinese") << name << "一二三四五六七八" << "一二三四五六七";
            QTest::newRow(tag + "7 Chinese then Latin") << name << "一二三四五六七ab" << "一二三四五六七a";
            QTest::newRow(tag + "mixed, odd byte left") << name << "a一二三四五六七" << "a一二三四五六七";
        }
    }

    void fifteenGbkBytes()
    {
        QFETCH(QString, boxName);
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QLineEdit* target = box(boxName);
        // Focus goes to the box first, so the key events count as typed input.
        target->setFocus();
        typeText(target, typed);
        QCOMPARE(target->text(), kept);
    }

    // A paste that would pass 15 bytes is refused as a whole, not cut short. Ten letters plus six
    // makes 16 and leaves the text unchanged, while ten plus five is exactly 15 and is appended.
    void pastingBeyondTheLimitIsRefused()
    {
        for (const QString& name : {kUser, kPassword}) {
            QLineEdit* target = box(name);
            QTest::keyClicks(target, QStringLiteral("abcdefghij"));
            QGuiApplication::clipboard()->setText(QStringLiteral("klmnop"));
            target->paste();
            QCOMPARE(target->text(), QStringLiteral("abcdefghij"));
            QGuiApplication::clipboard()->setText(QStringLiteral("klmno"));
            target->paste();
            QCOMPARE(target->text(), QStringLiteral("abcdefghijklmno"));
        }
    }

    // Enter and Tab in the user name box only move on; Enter in the password box signs
    // in, which here finds no data.mdb.
    void enterAndTab()
    {
        // Enter in the user name box moves focus on and shows no box. Focus is then put back so
        // that Tab can be checked on its own.
        QTest::keyClicks(box(kUser), QStringLiteral("alice"));
        QTest::keyClick(box(kUser), Qt::Key_Return);
        QCOMPARE(login->focusWidget(), box(kPassword));
        QVERIFY(desktop->boxes.isEmpty());

        box(kUser)->setFocus();
        QTest::keyClick(box(kUser), Qt::Key_Tab);
        QCOMPARE(login->focusWidget(), box(kPassword));
        QVERIFY(desktop->boxes.isEmpty());

        // Key_Enter on the password box signs in. With no data.mdb this shows one error box and
        // asks to exit with code 0.
        QTest::keyClick(box(kPassword), Qt::Key_Enter);
        QCOMPARE(desktop->boxes.size(), 1);
        QCOMPARE(desktop->boxes[0].text, QStringLiteral("运行时出错警告！\r\n数据库文件未公布，或数据库丢失！"));
        QCOMPARE(desktop->boxes[0].title, QStringLiteral("Runing Error"));
        QCOMPARE(desktop->exitCodes, QList<int>{0});
    }

    void quitMarkEndsTheProgram()
    {
        // Pressing 透明标签2 exits with code 0 and shows no message.
        press(*login, QStringLiteral("透明标签2"));
        QCOMPARE(desktop->exitCodes, QList<int>{0});
        QVERIFY(desktop->boxes.isEmpty());
    }

    // The five boxes of IdentityWindow, each time it is opened, for member.
    QList<QStringList> identityShown(const app::CurrentMember& member, int times)
    {
        // Set before each opening, so the window shows whatever member the process state holds at
        // that moment.
        state.currentMember = member;
        QList<QStringList> shown;
        for (int time = 0; time < times; ++time) {
            // The callback runs once the modal window is up. It records the five boxes' texts,
            // marking any box that is missing or editable, then presses 透明标签14 to end that modal
            // run before the next opening.
            whenOpened(*windows, QStringLiteral("IdentityWindow"), [&shown](app::Window& identity) {
                QStringList texts;
                for (const char* name : {"编辑框1", "编辑框2", "编辑框3", "编辑框4", "编辑框5"}) {
                    const auto* box = identity.control<QLineEdit>(QString::fromUtf8(name));
                    texts << (box && box->isReadOnly() ? box->text() : QStringLiteral("(not a read-only box)"));
                }
                shown << texts;
                press(identity, QStringLiteral("透明标签14"));
            });
            windows->openModal(QStringLiteral("IdentityWindow"));
        }
        return shown;
    }

    void identityShowsTheMemberAsItIsWhenOpened()
    {
        // Opening twice with the same member must show the same texts both times. Bob's empty
        // level and the trailing blank in "b " show that values are displayed untrimmed.
        const QStringList alice{"Alice", "组长", "李安", "a", "成员"};
        QCOMPARE(identityShown({"Alice", "组长", "李安", "a", "成员"}, 2), (QList<QStringList>{alice, alice}));
        const QStringList bob{"bob", "", "王博", "b ", "全部"};
        QCOMPARE(identityShown({"bob", "", "王博", "b ", "全部"}, 1), QList<QStringList>{bob});
    }
};

QTEST_MAIN(LoginBoxesTest)
#include "LoginBoxesTest.moc"
