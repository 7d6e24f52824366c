/*
 * The B group's member console: the layout table builds the controls, two panels (the file library
 * and the renewal notice) take turns in one area, and presses on transparent labels go to the
 * handlers bound in the constructor. A library fetch connects to the main server, lists the
 * library folder, keeps that listing in the process state through keepLibraryListing and fills the
 * list with its rows reversed. A right click on the list's viewport, caught by eventFilter, offers
 * a download of the topmost selected row; its name is checked, a save path outside the client's
 * folders is asked for, and progress shows in the hint label. listingCut_ records whether the
 * server cut the listing, so the hint restored after a fetch or a download says so.
 */
#include "console/GroupBConsoleWindow.h"

#include "app/ProcessState.h"
#include "app/WindowManager.h"
#include "console/AccessRules.h"
#include "console/FileLibrary.h"
#include "platform/Desktop.h"
#include "platform/Gbk.h"
#include "server/ServerLogin.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QToolTip>
#include <QTreeWidget>
#include <QWindow>
#include <algorithm>

namespace console {

namespace {

using enum app::ControlKind;

constexpr char kUnderline[] = "________________________________________";

// Each row's place is relative to its parent, and in this table each parent row comes before its
// children; 外形框4 and 外形框8 share 外形框7's place and start hidden, and the "%s" captions are replaced
// whole by created.
const app::ControlRow kLayout[] = {
    {.name = "外形框1", .kind = ShapeBox, .place = {0, 0, 752, 424}},
    {.name = "标签1", .kind = Label, .parent = "外形框1", .place = {12, 5, 404, 35}, .text = "B 组成员控制台",
     .fontSize = 16, .bold = true},
    {.name = "标签4", .kind = Label, .parent = "外形框1", .place = {12, 24, 732, 24},
     .text = "________________________________________________________________________________"
             "__________________________________________"},
    {.name = "外形框6", .kind = ShapeBox, .parent = "外形框1", .place = {712, 8, 32, 24}},
    {.name = "透明标签5", .kind = TransparentLabel, .parent = "外形框6", .place = {1, 0, 32, 24}, .text = "X"},

    {.name = "外形框12", .kind = ShapeBox, .parent = "外形框1", .place = {12, 48, 264, 368}},
    {.name = "标签6", .kind = Label, .parent = "外形框12", .place = {7, 8, 250, 24},
     .text = "成员公共项目\r\n________________________________________"},
    {.name = "外形框17", .kind = ShapeBox, .parent = "外形框12", .place = {8, 38, 249, 32}},
    {.name = "透明标签11", .kind = TransparentLabel, .parent = "外形框17", .place = {0, 0, 249, 32},
     .text = "全新数据公布"},
    {.name = "外形框11", .kind = ShapeBox, .parent = "外形框12", .place = {8, 75, 249, 32}},
    {.name = "透明标签6", .kind = TransparentLabel, .parent = "外形框11", .place = {0, 0, 249, 32},
     .text = "保留数据公布"},
    {.name = "外形框2", .kind = ShapeBox, .parent = "外形框12", .place = {8, 113, 249, 32}},
    {.name = "透明标签1", .kind = TransparentLabel, .parent = "外形框2", .place = {0, 0, 249, 32},
     .text = "内部文件下载"},
    {.name = "外形框18", .kind = ShapeBox, .parent = "外形框12", .place = {7, 150, 249, 32}},
    {.name = "透明标签12", .kind = TransparentLabel, .parent = "外形框18", .place = {0, 0, 249, 32},
     .text = "B 组成员续费"},
    {.name = "外形框19", .kind = ShapeBox, .parent = "外形框12", .place = {7, 188, 249, 32}},
    {.name = "透明标签13", .kind = TransparentLabel, .parent = "外形框19", .place = {0, 0, 249, 32},
     .text = "我的信息"},

    // One area, an empty frame, under the two panels that take turns in it.
    {.name = "外形框7", .kind = ShapeBox, .parent = "外形框1", .place = {280, 48, 464, 336}},

    {.name = "外形框4", .kind = ShapeBox, .parent = "外形框1", .place = {280, 48, 464, 336}, .hidden = true},
    {.name = "tab", .kind = ListView, .parent = "外形框4", .place = {8, 8, 448, 280}},
    {.name = "标签5", .kind = Label, .parent = "外形框4", .place = {9, 303, 250, 24}, .text = "右键选择文件下载"},
    {.name = "外形框5", .kind = ShapeBox, .parent = "外形框4", .place = {360, 296, 96, 24}},
    {.name = "透明标签3", .kind = TransparentLabel, .parent = "外形框5", .place = {4, 0, 92, 24},
     .text = "获取文件列表"},

    {.name = "外形框8", .kind = ShapeBox, .parent = "外形框1", .place = {280, 48, 464, 336}, .hidden = true},
    {.name = "标签2", .kind = Label, .parent = "外形框8", .place = {8, 8, 448, 24},
     .text = "成员续费\r\n________________________________________"},
    {.name = "name", .kind = Label, .parent = "外形框8", .place = {8, 40, 448, 24}, .text = "您的姓名：%s"},
    {.name = "sf", .kind = Label, .parent = "外形框8", .place = {8, 64, 448, 24}, .text = "您的身份：%s"},
    {.name = "dqsj", .kind = Label, .parent = "外形框8", .place = {8, 88, 448, 24},
     .text = "到期时间：目前未为您设定期限，保持现状！"},
    {.name = "外形框9", .kind = ShapeBox, .parent = "外形框8", .place = {8, 120, 448, 208}},
    {.name = "标签3", .kind = Label, .parent = "外形框9", .place = {8, 8, 208, 144}},
    {.name = "图片框1", .kind = PictureBox, .parent = "外形框9", .place = {232, 8, 208, 192}},
    {.name = "外形框10", .kind = ShapeBox, .parent = "外形框9", .place = {8, 152, 176, 24}},
    {.name = "透明标签4", .kind = TransparentLabel, .parent = "外形框10", .place = {4, 0, 172, 24},
     .text = "点我切换"},

    {.name = "外形框3", .kind = ShapeBox, .parent = "外形框1", .place = {655, 392, 88, 24}},
    {.name = "透明标签2", .kind = TransparentLabel, .parent = "外形框3", .place = {4, 0, 85, 24}, .text = "退出"},
    {.name = "时钟1", .kind = Timer},
};

const QString kList = QStringLiteral("tab");
constexpr int kColumnCount = 3;
// Design widths of the name, time and size columns; fillList may widen a column past them but
// never narrows it below them.
constexpr int kColumnWidths[kColumnCount] = {220, 120, 100};
const QString kHint = QStringLiteral("标签5");
const QString kHintText = QStringLiteral("右键选择文件下载");
// Built once from the listing limit, and shown in place of the usual hint whenever the last fetch
// came back cut.
const QString kCutHintText = QStringLiteral("列表过长，只列出了前 %1 项").arg(platform::kMaxListedEntries);
const QString kFilePanel = QStringLiteral("外形框4");
const QString kRenewalPanel = QStringLiteral("外形框8");

// Warnings from the two group B entries use this title; every box of the file library uses
// kLibraryTitle.
const QString kEntryTitle = QStringLiteral("Mirt Tessel - TaoLinShe");
const QString kNotGroupB =
    QStringLiteral("您不是B组成员或管理员，您没有足够权限使用此功能。\r\n您不应该使用此项目。");
const QString kLibraryTitle = QStringLiteral("Mirt Tessel TaoLinShe");
const QString kConnectFailed = QStringLiteral("与服务器取得连接的过程中发生错误，请联系管理员！");
const QString kNothingSelected = QStringLiteral("请先在列表中选中要下载的文件！");
const QString kDownloaded = QStringLiteral("文件下载成功，请自行查看！");
const QString kDownloadFailed = QStringLiteral("文件下载失败，请申报管理员！");
const QString kDownloadEntry = QStringLiteral("下载选中文件");
const QString kSaveTitle = QStringLiteral("您想将文件导出的哪里？");
// %1 is filled in askSavePath with the chosen folder in native separators, as the dialog returned
// it rather than with links resolved.
const QString kClientFolder = QStringLiteral("不能保存到“%1”：这是本程序自己的文件夹，保存在这里可能覆盖程序的文件，"
                                             "使程序无法运行。\r\n请另选一个位置。");

// Progress shows only once a download has taken this long, and is redrawn at most this often.
constexpr qint64 kProgressAfterMs = 1000;
// No progress shows for a download under a second; after that it is redrawn at most once per 200
// ms, so a three second download redraws it about ten times.
constexpr qint64 kProgressEveryMs = 200;

// The payee comes from the settings; the notice's lines are joined with CRLF, as the other
// captions in the layout are.
QString paymentNotice(const QString& payee)
{
    return QStringLiteral("扫一扫向我支付！\r\n\r\n收款人：") + payee +
           QStringLiteral("\r\n\r\n推荐使用支付宝！\r\n\r\n推荐使用微  信！\r\n\r\n当前支付方式：支付宝\r\n\r\n"
                          "支付完毕后请向管理员提交付款凭证！");
}

} // namespace

// Both the "退出" label and the "X" label quit; the tree's viewport rather than the tree gets the
// filter because mouse and tooltip events for the rows arrive there.
GroupBConsoleWindow::GroupBConsoleWindow(app::WindowManager& windows) : Window(windows, kName, kLayout)
{
    onPress("透明标签11", &GroupBConsoleWindow::newData);
    onPress("透明标签6", &GroupBConsoleWindow::reservedData);
    onPress("透明标签1", &GroupBConsoleWindow::showFilePanel);
    onPress("透明标签12", &GroupBConsoleWindow::showRenewalPanel);
    onPress("透明标签13", &GroupBConsoleWindow::myInformation);
    onPress("透明标签3", &GroupBConsoleWindow::fetchListing);
    onPress("透明标签2", &GroupBConsoleWindow::quit);
    onPress("透明标签5", &GroupBConsoleWindow::quit);
    // A right click anywhere in the list, on a row or on empty space, pops the menu up.
    if (auto* list = control<QTreeWidget>(kList))
        list->viewport()->installEventFilter(this);
}

// An empty payment picture setting leaves the picture box blank; a relative path is read from the
// run directory, and the picture is scaled to the box keeping its aspect ratio.
void GroupBConsoleWindow::created()
{
    auto* list = control<QTreeWidget>(kList);
    list->setHeaderLabels({QStringLiteral("文件名"), QStringLiteral("时间"), QStringLiteral("大小")});
    for (int column = 0; column < kColumnCount; ++column)
        list->setColumnWidth(column, kColumnWidths[column]);

    const app::ProcessState& process = state();
    setText(QStringLiteral("name"), QStringLiteral("您的姓名：") + process.currentMember.name);
    setText(QStringLiteral("sf"), QStringLiteral("您的身份：") + process.currentMember.level);
    setText(QStringLiteral("标签3"), paymentNotice(QString::fromStdString(process.settings.payeeName)));

    const QString picturePath = QString::fromStdString(process.settings.paymentPicture);
    if (!picturePath.isEmpty()) {
        auto* picture = control<QLabel>(QStringLiteral("图片框1"));
        const QPixmap code(QDir(process.runDirectory).filePath(picturePath));
        picture->setAlignment(Qt::AlignCenter);
        picture->setPixmap(code.scaled(picture->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
}

// Tooltip events are always consumed, so no default tip is drawn; a right button release pops the
// one-entry menu, where index 0 means the download was chosen and any other result does nothing.
bool GroupBConsoleWindow::eventFilter(QObject* watched, QEvent* event)
{
    // A cell's tip is its whole text, looked up when asked for rather than kept with
    // every row of a list that may hold a hundred thousand.
    if (event->type() == QEvent::ToolTip) {
        auto* list = control<QTreeWidget>(kList);
        const auto* help = static_cast<QHelpEvent*>(event);
        // The help event's position is in viewport coordinates, which is what indexAt expects.
        const QModelIndex cell = list->indexAt(help->pos());
        if (cell.isValid())
            QToolTip::showText(help->globalPos(), cell.data().toString(), list->viewport());
        else
            QToolTip::hideText();
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton) {
            const QPoint where = mouse->globalPosition().toPoint();
            if (platform::popupMenu({kDownloadEntry}, where) == 0)
                downloadSelected();
            return true;
        }
    }
    // Every other event, including left clicks and right button presses, goes on to the base
    // window unchanged.
    return Window::eventFilter(watched, event);
}

// Both data entries apply the same isGroupB rule and show the same warning when it fails.
void GroupBConsoleWindow::newData()
{
    if (isGroupB(state().currentMember))
        windows().open(QStringLiteral("NewDataWindow"));
    else
        platform::messageBox(platform::BoxKind::Warning, kNotGroupB, kEntryTitle);
}

void GroupBConsoleWindow::reservedData()
{
    if (isGroupB(state().currentMember))
        windows().open(QStringLiteral("ReservedDataWindow"));
    else
        platform::messageBox(platform::BoxKind::Warning, kNotGroupB, kEntryTitle);
}

void GroupBConsoleWindow::showFilePanel()
{
    // The panels share one area, so showing one always hides the other; the empty frame beneath
    // stays visible.
    control(kFilePanel)->show();
    control(kRenewalPanel)->hide();
}

void GroupBConsoleWindow::showRenewalPanel()
{
    control(kRenewalPanel)->show();
    control(kFilePanel)->hide();
}

void GroupBConsoleWindow::myInformation() { windows().openModal(QStringLiteral("IdentityWindow")); }

// The window stays on top of everything while the listing is fetched, and only then.
void GroupBConsoleWindow::fetchListing()
{
    // Set before any network work and cleared at the end on every path, including a failed
    // connection.
    setAlwaysOnTop(true);
    // The list and the kept listing are both emptied first, so after a failed connection neither
    // holds rows of an earlier fetch that could be mapped to entries that no longer exist.
    control<QTreeWidget>(kList)->clear();
    app::ProcessState& process = state();
    keepLibraryListing(process, {});
    listingCut_ = false;

    const bool connected = server::connectMainServer(process.transfers(), process.settings);
    // Without a connection an empty listing stands in, so the state keeps no entries and the cut
    // flag stays false.
    platform::FtpListing listing =
        connected ? process.transfers().ftpListDirectory(kLibraryFolder) : platform::FtpListing{};
    keepLibraryListing(process, std::move(listing.entries));
    listingCut_ = listing.cut;
    // Only a connected fetch fills the list; a failure leaves it empty and tells the member.
    if (connected)
        fillList();
    else
        platform::messageBox(platform::BoxKind::Information, kConnectFailed, kLibraryTitle);
    // Resets the hint, which also clears any progress text left by a download.
    setText(kHint, hintText());
    setAlwaysOnTop(false);
}

QString GroupBConsoleWindow::hintText() const { return listingCut_ ? kCutHintText : kHintText; }

// The last entry listed comes first: the rows show the server's order reversed.
void GroupBConsoleWindow::fillList()
{
    const app::ProcessState& process = state();
    auto* list = control<QTreeWidget>(kList);
    // Rows map to entries from the end: with entries a, b, c kept, row 0 shows c and row 2 shows
    // a.
    for (int row = 0; row < process.libraryNames.size(); ++row) {
        const qsizetype i = libraryEntryOfRow(process, row);
        const QStringList texts = {libraryNameText(process.libraryNames[i]), libraryTimeText(process.libraryTimes[i]),
                                   librarySizeText(process.librarySizes[i])};
        // The item is created with the list as parent, which takes ownership of it.
        new QTreeWidgetItem(list, texts);
    }
    // A column widens to show its longest text whole (the list scrolls sideways then);
    // it never gets narrower than its design width.
    for (int column = 0; column < kColumnCount; ++column) {
        list->resizeColumnToContents(column);
        list->setColumnWidth(column, std::max(list->columnWidth(column), kColumnWidths[column]));
    }
}

void GroupBConsoleWindow::downloadSelected()
{
    app::ProcessState& process = state();
    auto* list = control<QTreeWidget>(kList);
    // The selection is read from the list afresh each time and kept in the process state; sorting
    // makes the first element the topmost selected row, the only one downloaded.
    process.librarySelectedRows.clear();
    for (QTreeWidgetItem* item : list->selectedItems())
        process.librarySelectedRows << list->indexOfTopLevelItem(item);
    std::sort(process.librarySelectedRows.begin(), process.librarySelectedRows.end());
    if (process.librarySelectedRows.isEmpty()) {
        platform::messageBox(platform::BoxKind::Information, kNothingSelected, kLibraryTitle);
        return;
    }

    // Row r shows the listing's entry counted from the end; its name is asked for byte
    // for byte as the server listed it. A name that is not one plain name of the folder
    // would reach elsewhere on the server, or break the request: it is not asked for.
    const qsizetype entry = libraryEntryOfRow(process, process.librarySelectedRows.first());
    const std::string name = process.libraryNames[entry];
    const int64_t size = process.librarySizes[entry];
    // A refused name gets the same failure message as a failed transfer, and no save dialog opens.
    if (!downloadableLibraryName(name)) {
        platform::messageBox(platform::BoxKind::Information, kDownloadFailed, kLibraryTitle);
        return;
    }
    // The proposed name is built from the displayed text, not the raw bytes; an empty path means
    // the dialog was cancelled and nothing is downloaded.
    const QString path = askSavePath(plainFileName(libraryNameText(name)));
    if (path.isEmpty())
        return;

    QElapsedTimer clock;
    clock.start();
    qint64 shownAt = 0;
    // The remote path is the library folder followed by the listed bytes unchanged; the callback
    // receives the bytes received so far and draws progress only past the two time limits.
    const bool saved = process.transfers().ftpDownloadFile(kLibraryFolder + name, path, [&](int64_t received) {
        if (clock.elapsed() < kProgressAfterMs || clock.elapsed() - shownAt < kProgressEveryMs)
            return;
        shownAt = clock.elapsed();
        showDownloadProgress(received, size);
    });
    // Puts back the normal or cut hint in place of the last progress text before the outcome is
    // shown.
    setText(kHint, hintText());
    platform::messageBox(platform::BoxKind::Information, saved ? kDownloaded : kDownloadFailed, kLibraryTitle);
}

// The save dialog opens in the member's own downloads folder, never in the run directory
// beside the client's files; a path in the client's own folders is refused and asked again.
QString GroupBConsoleWindow::askSavePath(const QString& proposedName)
{
    // Repeats the dialog until the member cancels or picks a path outside the run and program
    // folders.
    for (;;) {
        const QString path = platform::fileDialog({.mode = platform::FileDialogRequest::Mode::Save,
                                                   .title = kSaveTitle,
                                                   .filters = {{QStringLiteral("所有文件 *.*"), QStringLiteral("*.*")}},
                                                   .initialFolder = saveDialogFolder(),
                                                   .confirmOverwrite = true,
                                                   .owner = this,
                                                   .proposedName = proposedName,
                                                   .folderMustExist = true});
        if (path.isEmpty() || !liesInClientFolders(state(), path))
            return path;
        // The warning names the folder the chosen path lies in, so the member can see which folder
        // was refused.
        const QString folder = QDir::toNativeSeparators(QFileInfo(path).absolutePath());
        platform::messageBox(platform::BoxKind::Warning, kClientFolder.arg(folder), kLibraryTitle);
    }
}

// Drawn by the transfer's wait, which keeps the windows painted.
void GroupBConsoleWindow::showDownloadProgress(int64_t received, int64_t size)
{
    // Both amounts use the list's size column format, in kilobytes rounded to two decimals.
    setText(kHint, QStringLiteral("正在下载：%1 / %2").arg(librarySizeText(received), librarySizeText(size)));
}

// Through the native window: QWidget::setWindowFlag would hide the window and show it again.
void GroupBConsoleWindow::setAlwaysOnTop(bool onTop)
{
    // Before the window has a native window there is no handle, and the call changes nothing.
    if (QWindow* native = windowHandle())
        native->setFlag(Qt::WindowStaysOnTopHint, onTop);
}

} // namespace console
