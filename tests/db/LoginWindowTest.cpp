// Sign-in over a real data.mdb made by the engine, the login boxes, and IdentityWindow.
#include "SignInRunDirectory.h"
#include "WindowTesting.h"

#include "app/ProcessState.h"
#include "console/ConsoleWindow.h"
#include "db/IdentityWindow.h"
#include "db/LoginWindow.h"
#include "platform/FileStore.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>

using platform::BoxKind;
using taolin_test::press;
using taolin_test::ScriptedDesktop;

namespace {

// Table order matters: the NULL row comes before the empty-text row, and the twins share
// account and password.
const std::string kRows = "\"alice\",\"alice123\",\"组长\",\"李安\",\"a\",\"成员\",3\n"
                          "\"admin\",\"admin123\",\"社长\",\"陈林\",\"com\",\"全部\",12\n"
                          ",,\"会员\",\"空值\",\"x\",\"成员\",0\n"
                          "\"\",\"\",\"会员\",\"空文本\",\"x\",\"成员\",\n"
                          "\"twin\",\"same\",\"一\",\"先来\",\"a\",\"成员\",1\n"
                          "\"twin\",\"same\",\"二\",\"后到\",\"b\",\"成员\",1\n"
                          "\"o'neil\",\"it's\",\"会员\",\"欧尼尔\",\"b\",\"成员\",0\n"
                          "\"张三丰\",\"太极\",\"会员\",\"张三丰\",\"b\",\"成员\",0\n"
                          "\"full\",\"full\",\"会员\",\"满\",\"a\",\"成员\",2147483647\n";

const QString kUser = QStringLiteral("编辑框_登陆_用户名");
const QString kPassword = QStringLiteral("编辑框_登陆_密码");

// The failure message with the running count put into %1, so failureText(2) reports the second
// error.
QString failureText(int count)
{
    return QStringLiteral("密码或用户名错误！\r\n这是你第 %1 次错误！").arg(count);
}

// The 登陆次数 cell of the member called name, from an export of MirtUser (names are
// unique in these tests; mdb-export writes NULL and the empty text alike).
QString signInCount(const std::string& csv, const QString& name)
{
    // The name is matched together with its surrounding commas and quotes, so it cannot hit inside
    // a longer name. The count is the last field of the first line that holds the name. "(no row)"
    // makes a missing row fail the comparison visibly.
    const QString cell = QStringLiteral(",\"%1\",").arg(name);
    for (const QString& line : QString::fromStdString(csv).split(QLatin1Char('\n'))) {
        if (line.contains(cell))
            return line.section(QLatin1Char(','), -1).trimmed();
    }
    return QStringLiteral("(no row)");
}

} // namespace

// Each test makes a fresh data.mdb from kRows and points the state at it with the database
// password. It then opens LoginWindow. ConsoleWindow is defined so that a successful sign-in has a
// window to open.
class LoginWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<signintest::SignInRunDirectory> database;
    app::ProcessState state;
    std::unique_ptr<app::WindowManager> windows;
    std::unique_ptr<ScriptedDesktop> desktop;
    app::Window* login = nullptr;

    void openLogin()
    {
        login = windows->open(QStringLiteral("LoginWindow"));
        QVERIFY(login);
    }

    // Types into the boxes as given (replacing what they held) and presses "登录".
    void attempt(const QString& account, const QString& password)
    {
        // setText replaces whatever an earlier attempt left, so attempts made in a row start
        // clean. "dl" is the control pressed to sign in.
        login->control<QLineEdit>(kUser)->setText(account);
        login->control<QLineEdit>(kPassword)->setText(password);
        press(*login, QStringLiteral("dl"));
    }

    // Success needs two things at once: the login window is closing, and a ConsoleWindow exists.
    bool signedIn() const { return login->isClosing() && windows->find(QStringLiteral("ConsoleWindow")); }

private slots:
    void init()
    {
        // Each test gets a new file, because a successful sign-in writes the raised count into it.
        database = std::make_unique<signintest::SignInRunDirectory>();
        if (!database->create(kRows))
            QFAIL(qPrintable("the engine did not make data.mdb: " + QString::fromStdString(database->why())));
        state = app::ProcessState{};
        state.runDirectory = database->runDirectory();
        state.settings.databasePassword = signintest::SignInRunDirectory::kPassword;
        // Opening LoginWindow resets this to 0, which failuresAreCountedAndTheFourthEndsTheProgram
        // checks before anything else.
        state.loginFailureCount = 7; // a new LoginWindow starts again at 0
        desktop = std::make_unique<ScriptedDesktop>();
        windows = std::make_unique<app::WindowManager>(state);
        windows->define<db::LoginWindow>();
        windows->define<db::IdentityWindow>();
        windows->define<console::ConsoleWindow>();
        openLogin();
    }

    void cleanup()
    {
        windows.reset();
        desktop.reset();
        database.reset();
    }

    // Matching ignores case in both the account and the password, but not a trailing blank. Empty
    // boxes match only the row with empty texts, never the earlier NULL row. Of two equal rows,
    // the first wins. A count already at 2147483647 still lets the member in. The rows built from
    // quotes, comment marks, brackets and a second statement must fail like any other wrong pair.
    void matching_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("name"); // empty: the attempt fails
        QTest::newRow("right") << "alice" << "alice123" << "李安";
        QTest::newRow("account in other case") << "ALICE" << "alice123" << "李安";
        QTest::newRow("password in other case") << "alice" << "ALICE123" << "李安";
        QTest::newRow("wrong password") << "alice" << "alice124" << "";
        QTest::newRow("another member's password") << "alice" << "admin123" << "";
        QTest::newRow("trailing blank is not trimmed") << "alice " << "alice123" << "";
        QTest::newRow("empty texts match only empty texts") << "" << "" << "空文本";
        QTest::newRow("first of two matching rows") << "twin" << "same" << "先来";
        QTest::newRow("apostrophes are plain characters") << "o'neil" << "it's" << "欧尼尔";
        QTest::newRow("Chinese account") << "张三丰" << "太极" << "张三丰";
        QTest::newRow("count that cannot be raised") << "full" << "full" << "满";
        QTest::newRow("or in the account") << "' or '1'='1" << "x" << "";
        QTest::newRow("or in the password") << "alice" << "' or '1'='1" << "";
        QTest::newRow("or in both") << "' or ''='" << "' or ''='" << "";
        QTest::newRow("comment") << "admin'--" << "" << "";
        QTest::newRow("comment in the password") << "admin" << "x' or 1=1--" << "";
        QTest::newRow("second statement") << "'; delete from MirtUser" << "x" << "";
        QTest::newRow("brackets") << "[admin]" << "[admin123]" << "";
        QTest::newRow("double quotes") << "\"admin\"" << "\"admin123\"" << "";
        QTest::newRow("lone apostrophe") << "'" << "'" << "";
    }

    // Whatever is typed is only ever compared: a miss counts as a failure and leaves the
    // file exactly as it was.
    void matching()
    {
        QFETCH(QString, account);
        QFETCH(QString, password);
        QFETCH(QString, name);
        // The file is read before the attempt, so a failed attempt can be shown to leave it byte
        // for byte unchanged.
        const auto before = platform::readWholeFile(QString::fromStdString(database->databasePath().string()));
        attempt(account, password);
        if (name.isEmpty()) {
            QCOMPARE(desktop->boxes.size(), 1);
            QCOMPARE(desktop->boxes[0].text, failureText(1));
            QVERIFY(!signedIn());
            QCOMPARE(platform::readWholeFile(QString::fromStdString(database->databasePath().string())), before);
        } else {
            QVERIFY(desktop->boxes.isEmpty());
            QVERIFY(signedIn());
            QCOMPARE(state.currentMember.name, name);
            QCOMPARE(state.currentMember.account, account); // as typed, not as stored
        }
        QVERIFY(desktop->exitCodes.isEmpty());
    }

    void successfulSignIn()
    {
        // "Admin" differs in case from the stored "admin" yet signs in, and the member keeps the
        // spelling that was typed.
        attempt(QStringLiteral("Admin"), QStringLiteral("admin123"));
        QVERIFY(signedIn());
        const app::CurrentMember& member = state.currentMember;
        QCOMPARE(member.account, QStringLiteral("Admin"));
        QCOMPARE(member.level, QStringLiteral("社长"));
        QCOMPARE(member.name, QStringLiteral("陈林"));
        QCOMPARE(member.department, QStringLiteral("com"));
        QCOMPARE(member.permission, QStringLiteral("全部"));
        // Removing the login window is not immediate, so QTRY_VERIFY waits for it.
        QTRY_VERIFY(!windows->windows().contains(login));
        // The count went into the file: the engine and mdbtools both read it back.
        QCOMPARE(signInCount(database->exportedByEngine(), "陈林"), QStringLiteral("13"));
        QCOMPARE(signInCount(database->exportedByMdbTools(), "陈林"), QStringLiteral("13"));
        // Alice's row stays at 3, showing that only the matched row, 12 raised to 13, was written.
        QCOMPARE(signInCount(database->exportedByEngine(), "李安"), QStringLiteral("3"));
    }

    void emptyCountBecomesOne()
    {
        // Empty boxes match the row with empty texts, whose blank count is written as 1. The NULL
        // row before it keeps its 0.
        attempt(QString(), QString());
        QVERIFY(signedIn());
        QCOMPARE(signInCount(database->exportedByEngine(), "空文本"), QStringLiteral("1"));
        QCOMPARE(signInCount(database->exportedByMdbTools(), "空文本"), QStringLiteral("1"));
        QCOMPARE(signInCount(database->exportedByEngine(), "空值"), QStringLiteral("0"));
    }

    void failuresAreCountedAndTheFourthEndsTheProgram()
    {
        QCOMPARE(state.loginFailureCount, 0);
        // Each of the first three failures adds one error box carrying the count so far, and
        // leaves the window open.
        for (int count = 1; count <= 3; ++count) {
            attempt(QStringLiteral("alice"), QStringLiteral("wrong"));
            QCOMPARE(desktop->boxes.size(), count);
            QCOMPARE(desktop->boxes.last().kind, BoxKind::Error);
            QCOMPARE(desktop->boxes.last().text, failureText(count));
            QCOMPARE(desktop->boxes.last().title, QStringLiteral("密码错误"));
        }
        // The window stays as it was: texts kept, still open.
        QCOMPARE(login->text(kUser), QStringLiteral("alice"));
        QCOMPARE(login->text(kPassword), QStringLiteral("wrong"));
        QVERIFY(!login->isClosing());
        QVERIFY(desktop->exitCodes.isEmpty());

        // The fourth failure shows a different warning under its own title. It exits with code 0
        // after the exit cleanup and opens no console.
        attempt(QStringLiteral("alice"), QStringLiteral("wrong"));
        QCOMPARE(desktop->boxes.size(), 4);
        QCOMPARE(desktop->boxes.last().kind, BoxKind::Error);
        QCOMPARE(desktop->boxes.last().text, QStringLiteral("警告密码错误过多！\r\n这是你第 4 次错误"));
        QCOMPARE(desktop->boxes.last().title, QStringLiteral("严重的安全警告"));
        QCOMPARE(desktop->exitCodes, QList<int>{0});
        QVERIFY(state.exitCleanupDone());
        QVERIFY(!windows->find(QStringLiteral("ConsoleWindow")));
    }

    void threeFailuresThenSuccess()
    {
        // Three failures do not block a later right pair: it signs in without a fourth box and
        // without exiting.
        for (int count = 1; count <= 3; ++count)
            attempt(QStringLiteral("alice"), QStringLiteral("wrong"));
        attempt(QStringLiteral("alice"), QStringLiteral("alice123"));
        QVERIFY(signedIn());
        QCOMPARE(desktop->boxes.size(), 3);
        QVERIFY(desktop->exitCodes.isEmpty());
    }

    void aNewWindowCountsFromZero()
    {
        // The count belongs to the window. After two failures the window is closed and a new one
        // opened, and the next failure is reported as the first.
        attempt(QStringLiteral("alice"), QStringLiteral("wrong"));
        attempt(QStringLiteral("alice"), QStringLiteral("wrong"));
        login->requestClose();
        QTRY_VERIFY(windows->windows().isEmpty());
        openLogin();
        attempt(QStringLiteral("alice"), QStringLiteral("wrong"));
        QCOMPARE(desktop->boxes.last().text, failureText(1));
    }

    void databaseProblemsEndTheProgram_data()
    {
        // A missing file gets its own message. A wrong password, default settings, a cut file and
        // a file of 8192 'x' bytes all get the unopenable message.
        const QString missing = QStringLiteral("运行时出错警告！\r\n数据库文件未公布，或数据库丢失！");
        const QString unopenable = QStringLiteral("运行时出错警告！\r\n数据库文件损坏，或被其他程序阻止，或系统权限不够。");
        QTest::addColumn<QString>("problem");
        QTest::addColumn<QString>("text");
        QTest::newRow("missing") << "missing" << missing;
        QTest::newRow("wrong password") << "wrong password" << unopenable;
        QTest::newRow("no client.ini") << "no client.ini" << unopenable;
        QTest::newRow("damaged") << "damaged" << unopenable;
        QTest::newRow("not a database") << "not a database" << unopenable;
    }

    // Checked on every attempt: the first attempt here already failed once with a good file.
    void databaseProblemsEndTheProgram()
    {
        QFETCH(QString, problem);
        QFETCH(QString, text);
        attempt(QStringLiteral("alice"), QStringLiteral("wrong"));
        const QString path = QString::fromStdString(database->databasePath().string());
        if (problem == QLatin1String("missing")) {
            QVERIFY(platform::deleteFile(path));
        } else if (problem == QLatin1String("wrong password")) {
            state.settings.databasePassword = "not-the-password";
        } else if (problem == QLatin1String("no client.ini")) {
            state.settings = platform::ClientSettings{};
        } else if (problem == QLatin1String("damaged")) {
            // Keeping only the first 1000 bytes leaves a file that exists but is truncated.
            std::string bytes = *platform::readWholeFile(path);
            QVERIFY(platform::writeWholeFile(path, bytes.substr(0, 1000)));
        } else {
            QVERIFY(platform::writeWholeFile(path, std::string(8192, 'x')));
        }
        attempt(QStringLiteral("alice"), QStringLiteral("alice123"));
        // The two boxes are the failure from the good file and then the database error. Even the
        // right pair cannot sign in, and the program exits with code 0 without a console.
        QCOMPARE(desktop->boxes.size(), 2);
        QCOMPARE(desktop->boxes.last().kind, BoxKind::Error);
        QCOMPARE(desktop->boxes.last().text, text);
        QCOMPARE(desktop->boxes.last().title, QStringLiteral("Runing Error"));
        QCOMPARE(desktop->exitCodes, QList<int>{0});
        QVERIFY(!windows->find(QStringLiteral("ConsoleWindow")));
    }
};

QTEST_MAIN(LoginWindowTest)
#include "LoginWindowTest.moc"
