/*
 * The main console shown after sign-in is a 1000×600 frame of menu entries, plus a status line and
 * a date line. The constructor wires each entry and two timers to handlers. Each entry handler
 * checks the signed-in member against AccessRules, then either opens another window by catalogue
 * name through WindowManager or shows a warning box. 时钟2 (500 ms) drives the server check, which
 * writes 标签2 through showServerStatus and sets 时钟2's period to 0 through stopServerCheck. 时钟3
 * (1000 ms) rewrites the date line in 标签5.
 */
#include "console/ConsoleWindow.h"

#include "app/Exit.h"
#include "app/TextConversions.h"
#include "app/WindowManager.h"
#include "console/AccessRules.h"
#include "platform/Desktop.h"
#include "platform/Gbk.h"
#include "platform/FtpListing.h"
#include "server/ServerCheck.h"
#include "platform/ServerEndpoints.h"
#include "server/SettingsFile.h"

#include <chrono>

namespace console {

namespace {

using enum app::ControlKind;

// Each menu transparent label is the only control in its shape box, so the builder centres its
// caption and it takes presses over the whole box. 时钟1 has period 0 and so is not running after
// the build; the FadeIn look of the ConsoleWindow row uses it for the fade. 标签5 shows its "%s"
// text until 时钟3 first ticks, one second after opening.
const app::ControlRow kLayout[] = {
    {.name = "外形框1", .kind = ShapeBox, .place = {0, 0, 1000, 600}},
    {.name = "标签1", .kind = Label, .parent = "外形框1", .place = {8, 5, 812, 35},
     .text = "Mirt Tessel - TaoLinShe (beat2.3)", .fontSize = 16, .bold = true},
    {.name = "标签4", .kind = Label, .parent = "外形框1", .place = {8, 24, 985, 24},
     .text = "________________________________________________________________________________"
             "________________________________________________________________"},
    {.name = "外形框3", .kind = ShapeBox, .parent = "外形框1", .place = {920, 11, 32, 24}},
    {.name = "透明标签1", .kind = TransparentLabel, .parent = "外形框3", .place = {1, 0, 32, 24}, .text = "-"},
    {.name = "外形框2", .kind = ShapeBox, .parent = "外形框1", .place = {960, 11, 32, 24}},
    {.name = "透明标签2", .kind = TransparentLabel, .parent = "外形框2", .place = {1, 0, 32, 24}, .text = "X"},

    {.name = "外形框4", .kind = ShapeBox, .parent = "外形框1", .place = {8, 48, 264, 184}},
    {.name = "标签3", .kind = Label, .parent = "外形框4", .place = {7, 8, 250, 24},
     .text = "管理员项目\r\n________________________________________"},
    {.name = "外形框6", .kind = ShapeBox, .parent = "外形框4", .place = {7, 37, 250, 32}},
    {.name = "透明标签5", .kind = TransparentLabel, .parent = "外形框6", .place = {0, 0, 250, 32}, .text = "内部管理"},
    {.name = "外形框8", .kind = ShapeBox, .parent = "外形框4", .place = {7, 73, 249, 32}},
    {.name = "透明标签7", .kind = TransparentLabel, .parent = "外形框8", .place = {0, 0, 249, 32}, .text = "任务发布"},
    {.name = "外形框7", .kind = ShapeBox, .parent = "外形框4", .place = {7, 109, 249, 32}},
    {.name = "透明标签4", .kind = TransparentLabel, .parent = "外形框7", .place = {0, 0, 249, 32}, .text = "数据统计"},
    {.name = "外形框9", .kind = ShapeBox, .parent = "外形框4", .place = {7, 145, 249, 32}},
    {.name = "透明标签3", .kind = TransparentLabel, .parent = "外形框9", .place = {0, 0, 249, 32},
     .text = "服务器登录"},

    {.name = "外形框12", .kind = ShapeBox, .parent = "外形框1", .place = {8, 238, 264, 330}},
    {.name = "标签6", .kind = Label, .parent = "外形框12", .place = {7, 8, 250, 24},
     .text = "成员公共项目\r\n________________________________________"},
    {.name = "外形框16", .kind = ShapeBox, .parent = "外形框12", .place = {7, 37, 250, 32}},
    {.name = "透明标签10", .kind = TransparentLabel, .parent = "外形框16", .place = {0, 0, 250, 32},
     .text = "A 组任务提交"},
    {.name = "外形框14", .kind = ShapeBox, .parent = "外形框12", .place = {7, 73, 249, 32}},
    {.name = "透明标签8", .kind = TransparentLabel, .parent = "外形框14", .place = {0, 0, 249, 32},
     .text = "A 组学术讨论"},
    {.name = "外形框17", .kind = ShapeBox, .parent = "外形框12", .place = {7, 109, 249, 32}},
    {.name = "透明标签11", .kind = TransparentLabel, .parent = "外形框17", .place = {0, 0, 249, 32},
     .text = "B 组成员控制台"},
    {.name = "外形框18", .kind = ShapeBox, .parent = "外形框12", .place = {7, 145, 249, 32}},
    {.name = "透明标签12", .kind = TransparentLabel, .parent = "外形框18", .place = {0, 0, 249, 32},
     .text = "B 组成员邀请"},
    {.name = "外形框15", .kind = ShapeBox, .parent = "外形框12", .place = {7, 181, 249, 32}},
    {.name = "透明标签9", .kind = TransparentLabel, .parent = "外形框15", .place = {0, 0, 249, 32},
     .text = "项目申请、请求或信息反馈提交"},
    {.name = "外形框19", .kind = ShapeBox, .parent = "外形框12", .place = {7, 217, 249, 32}},
    {.name = "透明标签13", .kind = TransparentLabel, .parent = "外形框19", .place = {0, 0, 249, 32},
     .text = "我的信息"},
    {.name = "外形框13", .kind = ShapeBox, .parent = "外形框12", .place = {7, 254, 249, 32}},
    {.name = "透明标签6", .kind = TransparentLabel, .parent = "外形框13", .place = {0, 0, 249, 32},
     .text = "重新登录"},
    {.name = "外形框20", .kind = ShapeBox, .parent = "外形框12", .place = {7, 291, 249, 32}},
    {.name = "透明标签14", .kind = TransparentLabel, .parent = "外形框20", .place = {0, 0, 249, 32},
     .text = "退出程序"},

    {.name = "外形框11", .kind = ShapeBox, .parent = "外形框1", .place = {279, 49, 714, 520}},
    {.name = "图片框1", .kind = PictureBox, .parent = "外形框11", .place = {3, 3, 708, 514},
     .picture = ":/console/console.jpg"},
    {.name = "外形框5", .kind = ShapeBox, .parent = "外形框1", .place = {1, 575, 998, 24}},
    {.name = "标签2", .kind = Label, .parent = "外形框1", .place = {6, 579, 400, 16}, .text = "等待部署..."},
    {.name = "外形框10", .kind = ShapeBox, .parent = "外形框1", .place = {593, 575, 406, 24}},
    {.name = "标签5", .kind = Label, .parent = "外形框10", .place = {7, 4, 392, 16}, .text = "今天是：%s"},
    {.name = "时钟1", .kind = Timer},
    {.name = "时钟2", .kind = Timer, .period = 500},
    {.name = "时钟3", .kind = Timer, .period = 1000},
};

// This text is shown to members who pass the rule for an entry that has nothing behind it yet.
const QString kNotYet = QStringLiteral("测试版程序，项目正在开发中！");
const QString kConsoleTitle = QStringLiteral("Mirt Tessel - TaoLinShe");
const QString kNotAdministrator =
    QStringLiteral("您没有足够的权限来管理本项目。\r\n您不是管理员，不应该管理此项目。");
const QString kNotGroupA =
    QStringLiteral("您不是A组成员或管理员，您没有足够权限使用此功能。\r\n您不应该使用此项目。");
const QString kNotGroupB =
    QStringLiteral("您不是B组成员或管理员，您没有足够权限使用此功能。\r\n您不应该使用此项目。");
const QString kFeedbackBlocked = QStringLiteral("此功能已被管理员阻止！");
const QString kFeedbackBlockedTitle = QStringLiteral("Mirt Tessel TaoLinShe");

// Every refusal and not-yet notice goes through this one warning box, which carries the console
// title.
void warn(const QString& text) { platform::messageBox(platform::BoxKind::Warning, text, kConsoleTitle); }

} // namespace

QString clockCaption(const QDateTime& localTime)
{
    const QDate date = localTime.date();
    const QTime time = localTime.time();
    // The date and time are turned into an OLE date number to the whole second, then into GBK text
    // by dateTimeToText. That text is decoded back to a QString for the caption.
    const std::chrono::year_month_day day{std::chrono::year(date.year()), std::chrono::month(date.month()),
                                          std::chrono::day(date.day())};
    const double dateTime = platform::oleDateTime(day, time.hour(), time.minute(), time.second());
    return QStringLiteral("今天是：") + platform::fromGbk(app::dateTimeToText(dateTime)) +
           QStringLiteral(" 欢迎使用陶林社系统！");
}

bool feedbackAllowed(const app::ProcessState& state)
{
    // Feedback is blocked only when the noinf setting reads exactly "true"; any other value lets
    // the window open.
    return server::readSetting(state.runDirectory, "noinf") != "true";
}

ConsoleWindow::ConsoleWindow(app::WindowManager& windows) : Window(windows, kName, kLayout)
{
    // A control name that is not in kLayout becomes a build problem, and the manager then refuses
    // to open the console at all.
    onTick("时钟2", &ConsoleWindow::serverCheckTick);
    onTick("时钟3", &ConsoleWindow::clockTick);
    onPress("透明标签5", &ConsoleWindow::internalManagement);
    onPress("透明标签7", &ConsoleWindow::taskPublishing);
    onPress("透明标签4", &ConsoleWindow::statistics);
    onPress("透明标签3", &ConsoleWindow::serverLogin);
    onPress("透明标签10", &ConsoleWindow::groupATaskSubmission);
    onPress("透明标签8", &ConsoleWindow::groupADiscussion);
    onPress("透明标签11", &ConsoleWindow::groupBConsole);
    onPress("透明标签9", &ConsoleWindow::feedback);
    onPress("透明标签13", &ConsoleWindow::myInformation);
    onPress("透明标签6", &ConsoleWindow::signInAgain);
    onPress("透明标签14", &ConsoleWindow::quitProgram);
    // Both the "退出程序" entry and the title-bar "X" end the program, not just this window.
    onPress("透明标签2", &ConsoleWindow::quitProgram);
    onPress("透明标签1", &ConsoleWindow::minimiseWindow);
}

// The check stops 时钟2 itself, before it shows any box and when it ends. While a
// transfer runs (another window's, or this check's own, whose wait lets timers tick) the
// check waits its turn: 时钟2 ticks again.
void ConsoleWindow::serverCheckTick()
{
    // While any transfer is busy this tick does nothing, and 时钟2 keeps its period, so the check is
    // tried again 500 ms later.
    if (state().transfers().busy())
        return;
    // The administrator flag is worked out afresh on each tick from the current member.
    server::serverCheck(windows(), *this, isAdministrator(state().currentMember));
}

void ConsoleWindow::showServerStatus(const QString& text) { setText(QStringLiteral("标签2"), text); }

// Period 0 is the same stopped state that 时钟1 has after the build.
void ConsoleWindow::stopServerCheck() { timer(QStringLiteral("时钟2"))->setPeriod(0); }

void ConsoleWindow::clockTick() { setText(QStringLiteral("标签5"), clockCaption(QDateTime::currentDateTime())); }

void ConsoleWindow::internalManagement()
{
    // Admins get the panel non-modally, so the console stays usable. If the panel is already open,
    // it is brought to the front instead.
    if (isAdministrator(state().currentMember))
        windows().open(QStringLiteral("AdminPanelWindow"));
    else
        warn(kNotAdministrator);
}

// Both unfinished admin entries answer through the warning box: admins get kNotYet and everyone
// else the refusal.
void ConsoleWindow::taskPublishing() { warn(isAdministrator(state().currentMember) ? kNotYet : kNotAdministrator); }

void ConsoleWindow::statistics() { warn(isAdministrator(state().currentMember) ? kNotYet : kNotAdministrator); }

void ConsoleWindow::serverLogin()
{
    // The refusal box is shown and nothing is opened for non-administrators.
    if (!isAdministrator(state().currentMember)) {
        warn(kNotAdministrator);
        return;
    }
    // The shell gets the host only: the test server's account stays in client.ini.
    platform::shellOpen(
        QString::fromStdString(platform::ServerEndpoints{state().settings}.testFtpShellUrl()));
}

void ConsoleWindow::groupATaskSubmission() { warn(isGroupA(state().currentMember) ? kNotYet : kNotGroupA); }

void ConsoleWindow::groupADiscussion() { warn(isGroupA(state().currentMember) ? kNotYet : kNotGroupA); }

void ConsoleWindow::groupBConsole()
{
    // Group B or "com" members get the group B console non-modally; a second press brings the open
    // one to the front.
    if (isGroupB(state().currentMember))
        windows().open(QStringLiteral("GroupBConsoleWindow"));
    else
        warn(kNotGroupB);
}

void ConsoleWindow::feedback()
{
    // FeedbackWindow opens modally: the console is disabled until it closes. The clock and
    // server-check timers keep ticking in the nested loop meanwhile.
    if (feedbackAllowed(state()))
        windows().openModal(QStringLiteral("FeedbackWindow"));
    else
        platform::messageBox(platform::BoxKind::Information, kFeedbackBlocked, kFeedbackBlockedTitle);
}

// The identity window is modal, so the console takes no input until it closes.
void ConsoleWindow::myInformation() { windows().openModal(QStringLiteral("IdentityWindow")); }

// Windows opened from here (group B console, admin panel) stay open and usable.
void ConsoleWindow::signInAgain()
{
    // LoginWindow joins the window list before the console asks to close, and the console only
    // goes after this handler returns. The list is thus not left empty in between, so
    // lastWindowClosed does not fire on the way.
    windows().open(QStringLiteral("LoginWindow"));
    requestClose();
}

// Ending the program is left to app::exitProgram, given the process state.
void ConsoleWindow::quitProgram() { app::exitProgram(state()); }

// The ConsoleWindow catalogue row marks it minimisable, so the "-" entry and the taskbar can both
// minimise it.
void ConsoleWindow::minimiseWindow() { minimise(); }

} // namespace console
