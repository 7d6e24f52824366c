#include "console/GroupBConsoleWindow.h"

#include "app/ProcessState.h"
#include "app/TextConversions.h"
#include "app/WindowManager.h"
#include "console/AccessRules.h"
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
#include <QStandardPaths>
#include <QToolTip>
#include <QTreeWidget>
#include <QWindow>
#include <algorithm>

namespace console {

namespace {

using enum app::ControlKind;

constexpr char kUnderline[] = "________________________________________";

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
constexpr int kColumnWidths[kColumnCount] = {220, 120, 100};
const QString kHint = QStringLiteral("标签5");
const QString kHintText = QStringLiteral("右键选择文件下载");
const QString kCutHintText = QStringLiteral("列表过长，只列出了前 %1 项").arg(platform::kMaxListedEntries);
const QString kFilePanel = QStringLiteral("外形框4");
const QString kRenewalPanel = QStringLiteral("外形框8");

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
const QString kOwnFile = QStringLiteral("不能保存为“%1”：这是本程序自己的文件，覆盖它会使程序无法运行。\r\n请另选一个位置或文件名。");

// The files the client keeps in its run directory, which no download may replace.
const QStringList kOwnFileNames = {QStringLiteral("data.mdb"), QStringLiteral("client.ini"),
                                   QStringLiteral("setup_files.ini")};

// Progress shows only once a download has taken this long, and is redrawn at most this often.
constexpr qint64 kProgressAfterMs = 1000;
constexpr qint64 kProgressEveryMs = 200;

QString paymentNotice(const QString& payee)
{
    return QStringLiteral("扫一扫向我支付！\r\n\r\n收款人：") + payee +
           QStringLiteral("\r\n\r\n推荐使用支付宝！\r\n\r\n推荐使用微  信！\r\n\r\n当前支付方式：支付宝\r\n\r\n"
                          "支付完毕后请向管理员提交付款凭证！");
}

} // namespace

QString libraryTimeText(double modified) { return platform::fromGbk(app::dateTimeToText(modified)); }

QString librarySizeText(int64_t bytes)
{
    const double kilobytes = app::roundNumber(static_cast<double>(bytes) / 1024.0, 2);
    return QString::fromStdString(app::numberToText(kilobytes)) + QStringLiteral(" kb");
}

QString plainFileName(const QString& name)
{
    QString plain = name;
    for (QChar& c : plain) {
        if (c.unicode() < 0x20 || QStringLiteral("/\\:*?\"<>|").contains(c))
            c = QLatin1Char('_');
    }
    return plain;
}

QString libraryNameText(const std::string& name)
{
    // GBK text stops at a zero byte; each piece between them is converted on its own.
    QString text;
    size_t at = 0;
    for (size_t zero = name.find('\0'); zero != std::string::npos; zero = name.find('\0', at)) {
        text += platform::fromGbk(name.substr(at, zero - at)) + QChar(0);
        at = zero + 1;
    }
    text += platform::fromGbk(name.substr(at));
    // Control characters show as their pictures (U+2400..U+2421), one per character.
    for (QChar& c : text) {
        if (c.unicode() < 0x20)
            c = QChar(0x2400 + c.unicode());
        else if (c.unicode() == 0x7F)
            c = QChar(0x2421);
    }
    return text;
}

bool downloadableLibraryName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    for (size_t at = 0; at < name.size(); ++at) {
        const auto byte = static_cast<unsigned char>(name[at]);
        if (byte < 0x20 || byte == 0x7F || byte == '/' || byte == '\\')
            return false;
        // A GBK trail byte may be the byte of a backslash; it is part of its character.
        if (platform::isGbkLeadByte(byte))
            ++at;
    }
    return true;
}

QString saveDialogFolder()
{
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    return !downloads.isEmpty() && QFileInfo(downloads).isDir() ? downloads : QDir::homePath();
}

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

bool GroupBConsoleWindow::eventFilter(QObject* watched, QEvent* event)
{
    // A cell's tip is its whole text, looked up when asked for rather than kept with
    // every row of a list that may hold a hundred thousand.
    if (event->type() == QEvent::ToolTip) {
        auto* list = control<QTreeWidget>(kList);
        const auto* help = static_cast<QHelpEvent*>(event);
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
    return Window::eventFilter(watched, event);
}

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
    setAlwaysOnTop(true);
    control<QTreeWidget>(kList)->clear();
    app::ProcessState& process = state();
    process.libraryNames.clear();
    process.librarySizes.clear();
    process.libraryTimes.clear();
    process.librarySelectedRows.clear();
    listingCut_ = false;

    const bool connected = server::connectMainServer(process.transfers(), process.settings);
    platform::FtpListing listing =
        connected ? process.transfers().ftpListDirectory(kLibraryFolder) : platform::FtpListing{};
    for (platform::FtpListEntry& entry : listing.entries) {
        process.libraryNames << std::move(entry.name);
        process.librarySizes << entry.size;
        process.libraryTimes << entry.modified;
    }
    listingCut_ = listing.cut;
    if (connected)
        fillList();
    else
        platform::messageBox(platform::BoxKind::Information, kConnectFailed, kLibraryTitle);
    setText(kHint, hintText());
    setAlwaysOnTop(false);
}

QString GroupBConsoleWindow::hintText() const { return listingCut_ ? kCutHintText : kHintText; }

// The last entry listed comes first: the rows show the server's order reversed.
void GroupBConsoleWindow::fillList()
{
    const app::ProcessState& process = state();
    auto* list = control<QTreeWidget>(kList);
    for (qsizetype i = process.libraryNames.size() - 1; i >= 0; --i) {
        const QStringList texts = {libraryNameText(process.libraryNames[i]), libraryTimeText(process.libraryTimes[i]),
                                   librarySizeText(process.librarySizes[i])};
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
    const qsizetype entry = process.libraryNames.size() - 1 - process.librarySelectedRows.first();
    const std::string name = process.libraryNames[entry];
    const int64_t size = process.librarySizes[entry];
    if (!downloadableLibraryName(name)) {
        platform::messageBox(platform::BoxKind::Information, kDownloadFailed, kLibraryTitle);
        return;
    }
    const QString path = askSavePath(plainFileName(libraryNameText(name)));
    if (path.isEmpty())
        return;

    QElapsedTimer clock;
    clock.start();
    qint64 shownAt = 0;
    const bool saved = process.transfers().ftpDownloadFile(kLibraryFolder + name, path, [&](int64_t received) {
        if (clock.elapsed() < kProgressAfterMs || clock.elapsed() - shownAt < kProgressEveryMs)
            return;
        shownAt = clock.elapsed();
        showDownloadProgress(received, size);
    });
    setText(kHint, hintText());
    platform::messageBox(platform::BoxKind::Information, saved ? kDownloaded : kDownloadFailed, kLibraryTitle);
}

// The save dialog opens in the member's own downloads folder, never in the run directory
// beside the client's files; a choice of one of those files is refused and asked again.
QString GroupBConsoleWindow::askSavePath(const QString& proposedName)
{
    for (;;) {
        const QString path = platform::fileDialog({.mode = platform::FileDialogRequest::Mode::Save,
                                                   .title = kSaveTitle,
                                                   .filters = {{QStringLiteral("所有文件 *.*"), QStringLiteral("*.*")}},
                                                   .initialFolder = saveDialogFolder(),
                                                   .confirmOverwrite = true,
                                                   .owner = this,
                                                   .proposedName = proposedName,
                                                   .folderMustExist = true});
        if (path.isEmpty() || !isOwnFile(path))
            return path;
        platform::messageBox(platform::BoxKind::Warning, kOwnFile.arg(QFileInfo(path).fileName()), kLibraryTitle);
    }
}

bool GroupBConsoleWindow::isOwnFile(const QString& path) const
{
    const QFileInfo chosen(path);
    const QString folder = QFileInfo(chosen.absolutePath()).canonicalFilePath();
    if (folder.isEmpty() || folder != QFileInfo(state().runDirectory).canonicalFilePath())
        return false;
    QStringList names = kOwnFileNames;
    if (!state().executableName.isEmpty())
        names << state().executableName;
    // Windows file names match in any case.
    return names.contains(chosen.fileName(), Qt::CaseInsensitive);
}

// Drawn by the transfer's wait, which keeps the windows painted.
void GroupBConsoleWindow::showDownloadProgress(int64_t received, int64_t size)
{
    setText(kHint, QStringLiteral("正在下载：%1 / %2").arg(librarySizeText(received), librarySizeText(size)));
}

// Through the native window: QWidget::setWindowFlag would hide the window and show it again.
void GroupBConsoleWindow::setAlwaysOnTop(bool onTop)
{
    if (QWindow* native = windowHandle())
        native->setFlag(Qt::WindowStaysOnTopHint, onTop);
}

} // namespace console
