/*
 * Builds the announcement editor from a fixed control table. Publish and withdraw both pass
 * through store, which writes the announcement keys into the local settings file, logs in to the
 * main server and uploads that file, reporting each outcome in a box.
 */
#include "server/AnnouncementWindow.h"

#include "app/ProcessState.h"
#include "platform/Desktop.h"
#include "platform/Gbk.h"
#include "server/ServerLogin.h"
#include "server/SettingsFile.h"

namespace server {

namespace {

using enum app::ControlKind;

const app::ControlRow kLayout[] = {
    {.name = "外形框1", .kind = ShapeBox, .place = {0, 0, 608, 360}},
    {.name = "标签1", .kind = Label, .parent = "外形框1", .place = {12, 5, 404, 35}, .text = "写公告",
     .fontSize = 14, .bold = true},
    {.name = "标签4", .kind = Label, .parent = "外形框1", .place = {12, 24, 588, 24},
     .text = "____________________________________________________________________________________"},
    {.name = "编辑框1", .kind = EditBox, .parent = "外形框1", .place = {13, 48, 587, 272}, .multiLine = true},
    {.name = "外形框4", .kind = ShapeBox, .parent = "外形框1", .place = {325, 328, 88, 24}},
    {.name = "透明标签3", .kind = TransparentLabel, .parent = "外形框4", .place = {1, 0, 87, 24}, .text = "取消信息"},
    {.name = "外形框2", .kind = ShapeBox, .parent = "外形框1", .place = {417, 328, 88, 24}},
    {.name = "透明标签1", .kind = TransparentLabel, .parent = "外形框2", .place = {1, 0, 87, 24}, .text = "发布"},
    {.name = "外形框3", .kind = ShapeBox, .parent = "外形框1", .place = {508, 328, 88, 24}},
    {.name = "透明标签2", .kind = TransparentLabel, .parent = "外形框3", .place = {1, 0, 87, 24}, .text = "退出"},
    {.name = "时钟1", .kind = Timer, .parent = "外形框1"},
};

const QString kTitle = QStringLiteral("Mirt Tessel TaoLinShe");

// Every box of this window carries the same title.
void tell(platform::BoxKind kind, const QString& text) { platform::messageBox(kind, text, kTitle); }

} // namespace

AnnouncementWindow::AnnouncementWindow(app::WindowManager& windows) : Window(windows, kName, kLayout)
{
    onPress("透明标签1", &AnnouncementWindow::publish);
    onPress("透明标签3", &AnnouncementWindow::withdraw);
    onPress("透明标签2", &AnnouncementWindow::quit);
}

// The text is stored as GBK because the sign-in check decodes theinf with fromGbk before showing
// it.
void AnnouncementWindow::publish() { store("true", platform::toGbk(text(QStringLiteral("编辑框1")))); }

// An empty theinf with haveinf false: the sign-in check shows the announcement only when haveinf
// reads exactly true.
void AnnouncementWindow::withdraw() { store("false", {}); }

// The window stays open afterwards, whatever the outcome.
void AnnouncementWindow::store(const char* haveinf, const std::string& theinf)
{
    const QString& runDirectory = state().runDirectory;
    writeSetting(runDirectory, "haveinf", haveinf);
    // Only the theinf write decides the warning; the result of the haveinf write is not checked.
    if (!writeSetting(runDirectory, "theinf", theinf)) {
        tell(platform::BoxKind::Warning, QStringLiteral("信息发布失败！"));
        return;
    }
    // The login replaces the process's FTP connection, so the upload below goes to the main
    // server.
    if (!connectMainServer(state().transfers(), state().settings)) {
        tell(platform::BoxKind::Information, QStringLiteral("服务器连接失败，请重试。"));
        return;
    }
    // The current member's account is the publisher whose hash names the temporary upload on the
    // server.
    if (publishSettingsFile(state().transfers(), runDirectory, state().currentMember.account))
        tell(platform::BoxKind::Information, QStringLiteral("信息发布成功！"));
    else
        tell(platform::BoxKind::Information, QStringLiteral("服务器访问被拒绝，请重试。"));
}

} // namespace server
