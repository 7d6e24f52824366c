/*
 * Builds the feedback window. On submit it checks the content length and the member name, writes
 * the title, content and name into a local INI file, logs in to the main server and uploads the
 * file under WEB/. submit owns the file's lifetime and removes it after every branch, while send
 * does the writing and the transfer. The file name is kept in the process state as
 * feedbackFileName.
 */
#include "server/FeedbackWindow.h"

#include "app/WindowManager.h"
#include "platform/Desktop.h"
#include "platform/FileStore.h"
#include "platform/Gbk.h"
#include "platform/IniFile.h"
#include "server/ServerLogin.h"
#include "platform/TransferContext.h"

namespace server {

namespace {

using enum app::ControlKind;

const app::ControlRow kLayout[] = {
    {.name = "外形框4", .kind = ShapeBox, .place = {672, 7, 24, 22}},
    {.name = "透明标签4", .kind = TransparentLabel, .parent = "外形框4", .place = {-3, -1, 32, 24}, .text = "X"},
    {.name = "外形框1", .kind = ShapeBox, .place = {0, 0, 704, 512}},
    {.name = "Tile", .kind = Label, .parent = "外形框1", .place = {8, 6, 404, 24},
     .text = "向管理员提交您的需求、问题、请求或反馈问题和意见！", .bold = true},
    {.name = "标签4", .kind = Label, .parent = "外形框1", .place = {7, 13, 689, 24},
     .text = "___________________________________________________________________________________________________"},
    {.name = "外形框2", .kind = ShapeBox, .parent = "外形框1", .place = {8, 40, 688, 424}},
    {.name = "标签1", .kind = Label, .parent = "外形框2", .place = {5, 8, 72, 24}, .text = "信件标题："},
    {.name = "til", .kind = EditBox, .parent = "外形框2", .place = {85, 8, 595, 24}},
    {.name = "标签2", .kind = Label, .parent = "外形框2", .place = {5, 36, 675, 24},
     .text = "内容：(目前测试版的服务器性能较渣，附件提交过于缓慢，随后会增加更多功能)"},
    {.name = "inf", .kind = EditBox, .parent = "外形框2", .place = {6, 66, 675, 350}, .multiLine = true,
     .verticalScrollBar = true},
    {.name = "外形框7", .kind = ShapeBox, .parent = "外形框1", .place = {544, 472, 153, 27}},
    {.name = "透明标签3", .kind = TransparentLabel, .parent = "外形框7", .place = {0, -3, 152, 32}, .text = "提  交"},
    {.name = "时钟1", .kind = Timer, .parent = "外形框1"},
};

const QString kTitle = QStringLiteral("严重的错误！");
const QString kTooShort = QStringLiteral("操你妹的！写这么点也提交！浪费老子服务器的带宽！\r\n"
                                         "多写一点再提交！尤其是乱提交的，我服务器上有提交者的姓名，违者删号！");
const QString kConnectFailed = QStringLiteral("服务器连接失败！请重试！");
const QString kFailed = QStringLiteral("信息反馈失败，请重试！");
// Content of this many GBK bytes or fewer is refused.
constexpr size_t kShortestRefused = 16;

// All three failures and the too-short refusal share one warning title.
void warn(const QString& text) { platform::messageBox(platform::BoxKind::Warning, text, kTitle); }

} // namespace

// For example "a/b" fails on the slash and a tab fails the control-character check; an empty name
// passes and gives "inf_.ini". The final test encodes to GBK and back: any character GBK lacks
// comes back changed, so the comparison fails.
bool usableInFeedbackFileName(const QString& name)
{
    for (QChar c : name) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c == u'/' || c == u'\\')
            return false;
    }
    return platform::fromGbk(platform::toGbk(name)) == name;
}

FeedbackWindow::FeedbackWindow(app::WindowManager& windows) : Window(windows, kName, kLayout)
{
    onPress("透明标签4", &FeedbackWindow::quit);
    onPress("透明标签3", &FeedbackWindow::submit);
}

// Both boxes keep their text afterwards, whatever the outcome.
void FeedbackWindow::submit()
{
    const QString name = state().currentMember.name;
    // Set before any check, so the state holds this name even when the submission is refused.
    state().feedbackFileName = QStringLiteral("inf_") + name + QStringLiteral(".ini");
    // A name that cannot be a file name gets no local path: nothing is written or removed.
    const QString localFile = usableInFeedbackFileName(name)
                                  ? platform::runDirectoryFile(state().runDirectory, u'\\' + state().feedbackFileName)
                                  : QString();
    // The limit counts GBK bytes, not characters: eight Chinese characters make 16 bytes and are
    // refused, nine make 18 and go on. The length is checked before the name.
    if (platform::toGbk(text(QStringLiteral("inf"))).size() <= kShortestRefused)
        warn(kTooShort);
    else if (localFile.isEmpty())
        warn(kFailed);
    else
        send(localFile);
    platform::deleteFile(localFile);
}

void FeedbackWindow::send(const QString& localFile)
{
    // Keys whois, tile and inf go under section info, all as GBK.
    const std::string section = "info";
    // The three values are written before the login, so a failed connection still leaves a file
    // for submit to remove.
    platform::writeIniValue(localFile, section, "whois", platform::toGbk(state().currentMember.name));
    platform::writeIniValue(localFile, section, "tile", platform::toGbk(text(QStringLiteral("til"))));
    platform::writeIniValue(localFile, section, "inf", platform::toGbk(text(QStringLiteral("inf"))));
    if (!connectMainServer(state().transfers(), state().settings)) {
        warn(kConnectFailed);
        return;
    }
    // The server has always stored these names in GBK.
    if (state().transfers().ftpUploadFile(localFile, "WEB/" + platform::toGbk(state().feedbackFileName)))
        windows().openModal(QStringLiteral("SuccessWindow"));
    else
        warn(kFailed);
}

} // namespace server
