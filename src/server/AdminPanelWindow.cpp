/*
 * Builds the administrators' panel from a fixed control table and binds each pressable label to a
 * handler. Most handlers either open another window through the window manager, time a login to
 * one of the two FTP servers, or write one key of the local settings file and then show the run
 * directory. The version marker box is filled from the local file when the window is created and
 * read back when the marker is published. That file holds GBK bytes, so the box text is decoded
 * from GBK and encoded back to GBK on the way out.
 */
#include "server/AdminPanelWindow.h"

#include "app/ProcessState.h"
#include "app/TextConversions.h"
#include "app/WindowManager.h"
#include "platform/Desktop.h"
#include "platform/Gbk.h"
#include "server/ServerLogin.h"
#include "server/SettingsFile.h"

namespace server {

namespace {

using enum app::ControlKind;

// The pressable entries are the TransparentLabel rows, each inside its own ShapeBox. The
// constructor finds them by the .name strings here, so renaming a row means renaming its onPress
// binding too. 编辑框1 is the one input: it holds the version marker.
const app::ControlRow kLayout[] = {
    {.name = "外形框4", .kind = ShapeBox, .place = {504, 7, 24, 22}},
    {.name = "透明标签4", .kind = TransparentLabel, .parent = "外形框4", .place = {-3, -1, 32, 24}, .text = "X"},
    {.name = "外形框1", .kind = ShapeBox, .place = {0, 0, 536, 272}},
    {.name = "Tile", .kind = Label, .parent = "外形框1", .place = {8, 6, 404, 24}, .text = "内部管理与管理员项目",
     .bold = true},
    {.name = "标签4", .kind = Label, .parent = "外形框1", .place = {7, 13, 521, 24},
     .text = "___________________________________________________________________________"},
    {.name = "时钟1", .kind = Timer, .parent = "外形框1"},
    {.name = "外形框2", .kind = ShapeBox, .parent = "外形框1", .place = {8, 40, 520, 224}},
    {.name = "标签3", .kind = Label, .parent = "外形框2", .place = {7, 8, 505, 24},
     .text = "管理员管理项目\r\n_________________________________________________________________________"},
    {.name = "外形框6", .kind = ShapeBox, .parent = "外形框2", .place = {7, 37, 250, 32}},
    {.name = "透明标签5", .kind = TransparentLabel, .parent = "外形框6", .place = {4, 0, 246, 32}, .text = "成员管理"},
    {.name = "外形框8", .kind = ShapeBox, .parent = "外形框2", .place = {7, 73, 249, 32}},
    {.name = "透明标签7", .kind = TransparentLabel, .parent = "外形框8", .place = {4, 0, 245, 32},
     .text = "#1服务器测试"},
    {.name = "外形框5", .kind = ShapeBox, .parent = "外形框2", .place = {7, 110, 249, 32}},
    {.name = "透明标签6", .kind = TransparentLabel, .parent = "外形框5", .place = {4, 0, 245, 32},
     .text = "#2服务器测试"},
    {.name = "编辑框1", .kind = EditBox, .parent = "外形框2", .place = {7, 150, 249, 24}},
    {.name = "外形框10", .kind = ShapeBox, .parent = "外形框2", .place = {7, 182, 249, 32}},
    {.name = "透明标签8", .kind = TransparentLabel, .parent = "外形框10", .place = {4, 0, 245, 32},
     .text = "禁止成员发布反馈信息"},
    {.name = "外形框12", .kind = ShapeBox, .parent = "外形框2", .place = {263, 73, 249, 32}},
    {.name = "透明标签10", .kind = TransparentLabel, .parent = "外形框12", .place = {4, 0, 245, 32},
     .text = "发布公告"},
    {.name = "外形框11", .kind = ShapeBox, .parent = "外形框2", .place = {263, 110, 249, 32}},
    {.name = "透明标签9", .kind = TransparentLabel, .parent = "外形框11", .place = {4, 0, 245, 32},
     .text = "导出数据库"},
    {.name = "外形框9", .kind = ShapeBox, .parent = "外形框2", .place = {263, 145, 249, 32}},
    {.name = "透明标签1", .kind = TransparentLabel, .parent = "外形框9", .place = {4, 0, 245, 32},
     .text = "发布程序更新摘要"},
    {.name = "外形框7", .kind = ShapeBox, .parent = "外形框2", .place = {263, 182, 249, 32}},
    {.name = "透明标签3", .kind = TransparentLabel, .parent = "外形框7", .place = {4, 0, 245, 32},
     .text = "允许成员发布反馈信息"},
};

// Title of both result boxes of the connection tests.
const QString kTestTitle = QStringLiteral("Mirt System");

} // namespace

AdminPanelWindow::AdminPanelWindow(app::WindowManager& windows) : Window(windows, kName, kLayout)
{
    // Each name must be a .name in kLayout. 透明标签7 (labelled #1) is bound to the test server and
    // 透明标签6 (labelled #2) to the main one.
    onPress("透明标签4", &AdminPanelWindow::quit);
    onPress("透明标签5", &AdminPanelWindow::memberEditor);
    onPress("透明标签7", &AdminPanelWindow::testServerTest);
    onPress("透明标签6", &AdminPanelWindow::mainServerTest);
    onPress("透明标签10", &AdminPanelWindow::announcement);
    onPress("透明标签9", &AdminPanelWindow::exportDatabase);
    onPress("透明标签1", &AdminPanelWindow::publishVersionMarker);
    onPress("透明标签8", &AdminPanelWindow::blockFeedback);
    onPress("透明标签3", &AdminPanelWindow::allowFeedback);
}

void AdminPanelWindow::created()
{
    // Shows the updata value of the local settings file, which the sign-in check may have replaced
    // with the server's copy. The bytes are GBK on disk, so they are decoded for the box.
    setText(QStringLiteral("编辑框1"), platform::fromGbk(readSetting(state().runDirectory, "updata")));
}

void AdminPanelWindow::memberEditor() { windows().open(QStringLiteral("MemberEditorWindow")); }

void AdminPanelWindow::testServerTest() { timedConnectionTest(QStringLiteral("#1"), connectTestServer); }

void AdminPanelWindow::mainServerTest() { timedConnectionTest(QStringLiteral("#2"), connectMainServer); }

void AdminPanelWindow::announcement() { windows().openModal(QStringLiteral("AnnouncementWindow")); }

void AdminPanelWindow::exportDatabase()
{
    // Set before opening, so the wizard finds the export mode when it starts.
    state().wizardMode = app::ProcessState::kWizardExportMode;
    windows().openModal(QStringLiteral("PackageWizardWindow"));
}

void AdminPanelWindow::publishVersionMarker()
{
    // Only the local file changes. The marker reaches the server when the announcement editor
    // publishes the whole file, and the sign-in check then compares it with each client's version
    // tag.
    changeLocalSetting("updata", platform::toGbk(text(QStringLiteral("编辑框1"))));
}

void AdminPanelWindow::blockFeedback() { changeLocalSetting("noinf", "true"); }

void AdminPanelWindow::allowFeedback() { changeLocalSetting("noinf", "false"); }

// The connect replaces the process's FTP connection: after "#1" every transfer goes to
// the test server until the next login.
void AdminPanelWindow::timedConnectionTest(const QString& tag, Login login)
{
    // Both readings are taken to the whole second, as a wall clock shows them.
    const qint64 start = clock_().toSecsSinceEpoch();
    // A failed login shows a warning and no time.
    if (!login(state().transfers(), state().settings)) {
        platform::messageBox(platform::BoxKind::Warning, tag + QStringLiteral("服务器连接服务器失败"), kTestTitle);
        return;
    }
    // Whole seconds cut the fractions off both readings. A start at 100.9 s and an end at 101.1 s
    // read as 100 and 101, so a 0.2 s login shows as 1 second, while a 0.8 s login inside one
    // second shows as 0.
    const auto elapsed = static_cast<int32_t>(clock_().toSecsSinceEpoch() - start);
    platform::messageBox(platform::BoxKind::Information,
                         tag + QStringLiteral("服务器连接服务器成功\r\n用时：")
                             + QString::fromStdString(app::integerToText(elapsed)) + QStringLiteral(" 秒"),
                         kTestTitle);
}

// The administrator sees the folder of the changed file; whether the write worked is
// not told, as the file is there to be looked at.
void AdminPanelWindow::changeLocalSetting(const char* key, const std::string& value)
{
    writeSetting(state().runDirectory, key, value);
    platform::shellOpen(state().runDirectory);
}

} // namespace server
