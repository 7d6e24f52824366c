#include "server/ServerCheck.h"

#include "app/Exit.h"
#include "app/WindowManager.h"
#include "platform/Desktop.h"
#include "platform/Gbk.h"
#include "server/ServerLogin.h"
#include "server/SettingsFile.h"

namespace server {

namespace {

const QString kOffline = QStringLiteral("计算机未联网！ERROR 0110 X 0010");
const QString kConnecting = QStringLiteral("正在连接服务器...");
const QString kConnectFailed = QStringLiteral("服务器连接失败！ERROR 0100 X 0010 ");
const QString kConnected = QStringLiteral("服务器连接成功！欢迎使用！");
const QString kUpdateRequired = QStringLiteral("登录被拒绝因为程序需要更新后才能运行！");
const QString kUpdateRequiredTitle = QStringLiteral("Mirt Tessel TaoLinShe - 强制更新警告");
const QString kAdministratorUpdate =
    QStringLiteral("请注意您是管理员，但是程序已经发生了更新，请注意更新信息！");
const QString kAdministratorUpdateTitle = QStringLiteral("Mirt Tessel TaoLinShe");
const QString kAnnouncementTitle = QStringLiteral("陶林社内部公告");

// The probe page only tells whether the computer is online: any text before a zero
// byte. Only that text is read, and at most its first probeKiB, within probeSeconds;
// what arrived before the time ran out counts, as for a connection that broke.
bool online(app::ProcessState& state)
{
    const platform::NetworkBounds& bounds = state.settings.network;
    const size_t cap = static_cast<size_t>(bounds.probeKiB) * 1024;
    std::string text;
    state.transfers().httpRead(
        state.settings.probeUrl,
        [&text, cap](std::string_view piece) {
            const std::string_view beforeZero = piece.substr(0, piece.find('\0'));
            text.append(beforeZero.substr(0, cap - text.size()));
            return beforeZero.size() == piece.size() && text.size() < cap;
        },
        std::chrono::seconds(bounds.probeSeconds));
    return !text.empty();
}

} // namespace

void serverCheck(app::WindowManager& windows, ServerCheckConsole& console, bool administrator)
{
    app::ProcessState& state = windows.state();
    if (!online(state)) {
        console.showServerStatus(kOffline);
        console.stopServerCheck();
        return;
    }
    console.showServerStatus(kConnecting);
    if (!connectMainServer(state.transfers(), state.settings)) {
        console.showServerStatus(kConnectFailed);
        console.stopServerCheck();
        return;
    }
    console.showServerStatus(kConnected);
    // When the download fails or brings no settings file, the copy left from an earlier
    // sign-in stays in force.
    fetchSettingsFile(state.transfers(), state.runDirectory);

    if (readSetting(state.runDirectory, "updata") != platform::toGbk(state.clientVersionTag)) {
        console.stopServerCheck();
        if (!administrator) {
            platform::messageBox(platform::BoxKind::Error, kUpdateRequired, kUpdateRequiredTitle);
            windows.openModal(QStringLiteral("ShutdownNoticeWindow"));
            app::exitProgram(state);
            return;
        }
        platform::messageBox(platform::BoxKind::Information, kAdministratorUpdate, kAdministratorUpdateTitle);
    }
    if (readSetting(state.runDirectory, "haveinf") == "true") {
        console.stopServerCheck();
        platform::messageBox(platform::BoxKind::Information, platform::fromGbk(readSetting(state.runDirectory, "theinf")),
                             kAnnouncementTitle);
    }
    console.stopServerCheck();
}

} // namespace server
