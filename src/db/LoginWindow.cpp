/*
 * Runs the sign-in form. The constructor builds the controls and binds the buttons and the Enter
 * key. Each attempt first checks that the database file exists and opens it, then selects the
 * member by the typed account and password. A found row fills the current member, counts the
 * sign-in and opens the console. A miss raises the shared failure counter, which created resets to
 * zero. A database that cannot be reached, or too many misses, ends the program through
 * app::exitProgram.
 */
#include "db/LoginWindow.h"

#include "app/Exit.h"
#include "app/TextConversions.h"
#include "app/WindowManager.h"
#include "db/Schema.h"
#include "db/SignIn.h"
#include "platform/Desktop.h"
#include "platform/FileStore.h"
#include "platform/Gbk.h"

#include <QLineEdit>

namespace db {

namespace {

using enum app::ControlKind;

// Both edit boxes are limited to 15 bytes each; the password box hides what is typed.
const app::ControlRow kLayout[] = {
    {.name = "外形框1", .kind = ShapeBox, .place = {0, 0, 440, 144}},
    {.name = "编辑框_登陆_用户名", .kind = EditBox, .parent = "外形框1", .place = {68, 55, 259, 20},
     .byteLimit = 15},
    {.name = "编辑框_登陆_密码", .kind = EditBox, .parent = "外形框1", .place = {68, 88, 259, 20},
     .password = true, .byteLimit = 15},
    {.name = "时钟1", .kind = Timer},
    {.name = "外形框3", .kind = ShapeBox, .parent = "外形框1", .place = {337, 88, 88, 24}},
    {.name = "透明标签2", .kind = TransparentLabel, .parent = "外形框3", .place = {1, 0, 88, 24}, .text = "退出"},
    {.name = "外形框2", .kind = ShapeBox, .parent = "外形框1", .place = {338, 53, 88, 24}},
    {.name = "dl", .kind = TransparentLabel, .parent = "外形框2", .place = {1, 0, 88, 24}, .text = "登录"},
    {.name = "标签2", .kind = Label, .parent = "外形框1", .place = {8, 111, 280, 24},
     .text = "陶林社 TaoLinShe · 成员管理客户端"},
    {.name = "标签1", .kind = Label, .parent = "外形框1", .place = {12, 5, 404, 35}, .text = "MTS - Login",
     .fontSize = 16, .bold = true},
    {.name = "透明标签_登陆_密码", .kind = TransparentLabel, .parent = "外形框1", .place = {11, 85, 53, 24},
     .text = "登录密码:"},
    {.name = "透明标签_登陆_用户名", .kind = TransparentLabel, .parent = "外形框1", .place = {12, 53, 56, 24},
     .text = "登录名称:"},
    {.name = "标签4", .kind = Label, .parent = "外形框1", .place = {12, 24, 420, 24},
     .text = "______________________________________________________________________"},
};

const QString kUserBox = QStringLiteral("编辑框_登陆_用户名");
const QString kPasswordBox = QStringLiteral("编辑框_登陆_密码");

const QString kRunError = QStringLiteral("Runing Error");
const QString kDatabaseMissing = QStringLiteral("运行时出错警告！\r\n数据库文件未公布，或数据库丢失！");
const QString kDatabaseUnopenable =
    QStringLiteral("运行时出错警告！\r\n数据库文件损坏，或被其他程序阻止，或系统权限不够。");

// Misses are counted before this test, so the first, second and third misses only warn and the
// fourth ends the program.
constexpr int kFailuresAllowed = 3;

} // namespace

LoginWindow::LoginWindow(app::WindowManager& windows) : Window(windows, kName, kLayout)
{
    onPress("dl", &LoginWindow::signIn);
    onPress("透明标签2", &LoginWindow::quitProgram);
    // Enter in the user name box moves on like Tab; Enter in the password box signs in.
    if (auto* user = control<QLineEdit>(kUserBox))
        connect(user, &QLineEdit::returnPressed, this, &LoginWindow::toPasswordBox);
    if (auto* password = control<QLineEdit>(kPasswordBox))
        connect(password, &QLineEdit::returnPressed, this, &LoginWindow::signIn);
}

void LoginWindow::created()
{
    // The counter lives in the shared process state, so each time this window is created the
    // member gets three fresh tries.
    state().loginFailureCount = 0;
    control(kUserBox)->setFocus();
}

void LoginWindow::toPasswordBox() { control(kPasswordBox)->setFocus(); }

void LoginWindow::quitProgram() { app::exitProgram(state()); }

// Checked on every attempt: a file removed or spoilt since the last one ends the program.
void LoginWindow::signIn()
{
    // Binding again on every attempt is harmless: the cursor only keeps a pointer to the
    // connection this window owns.
    records_.bindConnection(connection_);
    const QString path = platform::runDirectoryFile(state().runDirectory,
                                                   QStringLiteral("\\") + QString::fromUtf8(schema::kDatabaseFileName));
    if (!platform::fileExists(path)) {
        endWithDatabaseError(kDatabaseMissing);
        return;
    }
    // The password comes from client.ini, never from the code; without that file it is
    // empty and a protected data.mdb does not open.
    if (!connection_.openAccess(path, QString::fromStdString(state().settings.databasePassword))) {
        endWithDatabaseError(kDatabaseUnopenable);
        return;
    }
    // The typed texts exactly as they stand, untrimmed.
    records_.open(memberSelection(text(kUserBox), text(kPasswordBox)), RecordSet::SqlText);
    if (records_.recordCount() < 1) {
        failedAttempt();
        return;
    }

    // Only the first matching row is used, even if several rows match.
    records_.moveFirst();
    const MemberTexts member = readMemberTexts(records_);
    app::CurrentMember& current = state().currentMember;
    current.level = member.level;
    current.name = member.name;
    current.department = member.department;
    current.permission = member.permission;
    // The sign-in is counted through the cursor while it still stands on the member's row. The
    // account shown later is the text that was typed, not a value read from the row.
    countSignIn(records_);
    current.account = text(kUserBox);

    // The console is opened before the cursor and connection are closed and this window asks to
    // close.
    windows().open(QStringLiteral("ConsoleWindow"));
    records_.close();
    connection_.close();
    requestClose();
}

// The typed texts, the focus and the open cursor stay as they are for the next attempt.
void LoginWindow::failedAttempt()
{
    // Trace: the fourth miss makes the count 4, which is above 3, so the error box shows the count
    // and the program ends; misses one to three only show the count in a warning.
    const int failures = ++state().loginFailureCount;
    if (failures > kFailuresAllowed) {
        platform::messageBox(platform::BoxKind::Error,
                             QStringLiteral("警告密码错误过多！\r\n这是你第 ") +
                                 platform::fromGbk(app::integerToText(failures)) + QStringLiteral(" 次错误"),
                             QStringLiteral("严重的安全警告"));
        app::exitProgram(state());
        return;
    }
    platform::messageBox(platform::BoxKind::Error,
                         QStringLiteral("密码或用户名错误！\r\n这是你第 ") +
                             platform::fromGbk(app::integerToText(failures)) + QStringLiteral(" 次错误！"),
                         QStringLiteral("密码错误"));
}

void LoginWindow::endWithDatabaseError(const QString& text)
{
    platform::messageBox(platform::BoxKind::Error, text, kRunError);
    app::exitProgram(state());
}

} // namespace db
