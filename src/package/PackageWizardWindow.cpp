#include "package/PackageWizardWindow.h"

#include "app/ProcessState.h"
#include "app/WindowManager.h"
#include "package/PackageCodec.h"
#include "package/PackageFile.h"
#include "platform/Desktop.h"
#include "platform/FileStore.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace package {

namespace {

using enum app::ControlKind;

const app::ControlRow kLayout[] = {
    {.name = "外形框4", .kind = ShapeBox, .place = {672, 7, 24, 22}},
    {.name = "透明标签4", .kind = TransparentLabel, .parent = "外形框4", .place = {-3, -1, 32, 24}, .text = "X"},
    {.name = "外形框1", .kind = ShapeBox, .place = {0, 0, 704, 268}},
    {.name = "外形框7", .kind = ShapeBox, .parent = "外形框1", .place = {602, 232, 95, 24}},
    {.name = "透明标签3", .kind = TransparentLabel, .parent = "外形框7", .place = {0, 0, 95, 24}, .text = "关闭窗口"},
    {.name = "外形框2", .kind = ShapeBox, .parent = "外形框1", .place = {7, 40, 690, 184}},
    // The export panel covers the whole content area, import row and reasons included.
    {.name = "外形框8", .kind = ShapeBox, .parent = "外形框2", .place = {0, 0, 690, 184}},
    {.name = "外形框11", .kind = ShapeBox, .parent = "外形框8", .place = {8, 112, 676, 64}},
    {.name = "标签7", .kind = Label, .parent = "外形框11", .place = {8, 7, 600, 16},
     .text = "您是管理员，您想将数据库保存到何处？"},
    {.name = "标签6", .kind = Label, .parent = "外形框11", .place = {8, 32, 73, 16}, .text = "数据包地址："},
    {.name = "addb", .kind = EditBox, .parent = "外形框11", .place = {81, 31, 392, 22}},
    {.name = "外形框10", .kind = ShapeBox, .parent = "外形框11", .place = {478, 30, 95, 24}},
    {.name = "透明标签6", .kind = TransparentLabel, .parent = "外形框10", .place = {0, 0, 95, 24}, .text = "浏览文件"},
    {.name = "外形框9", .kind = ShapeBox, .parent = "外形框11", .place = {577, 30, 95, 24}},
    {.name = "透明标签5", .kind = TransparentLabel, .parent = "外形框9", .place = {0, 0, 95, 24}, .text = "发布"},
    {.name = "外形框3", .kind = ShapeBox, .parent = "外形框2", .place = {8, 112, 676, 64}},
    {.name = "标签3", .kind = Label, .parent = "外形框3", .place = {8, 7, 600, 16},
     .text = "如果临时数据库文件已经发布，请到群或服务器内下载并按以下操作解包！"},
    {.name = "标签5", .kind = Label, .parent = "外形框3", .place = {8, 32, 73, 16}, .text = "数据包地址："},
    {.name = "add", .kind = EditBox, .parent = "外形框3", .place = {81, 31, 392, 22}},
    {.name = "外形框5", .kind = ShapeBox, .parent = "外形框3", .place = {478, 30, 95, 24}},
    {.name = "透明标签1", .kind = TransparentLabel, .parent = "外形框5", .place = {0, 0, 95, 24}, .text = "浏览文件"},
    {.name = "外形框6", .kind = ShapeBox, .parent = "外形框3", .place = {577, 30, 95, 24}},
    {.name = "透明标签2", .kind = TransparentLabel, .parent = "外形框6", .place = {0, 0, 95, 24}, .text = "解包"},
    {.name = "标签2", .kind = Label, .parent = "外形框2", .place = {9, 9, 664, 103},
     .text = "错误原因：\r\n\r\n"
             "1. 临时数据库未发布，或未被解包！\r\n"
             "2. 数据库文件被安全软件破坏，或被非法修改。\r\n"
             "3. 目的程序的权限不够。\r\n"
             "4. 更多请到群中问管理员！",
     .bold = true},
    {.name = "Tile", .kind = Label, .parent = "外形框1", .place = {8, 6, 404, 24},
     .text = "TaoLinShe - 警告！临时数据库未能找到！"},
    {.name = "标签4", .kind = Label, .parent = "外形框1", .place = {7, 13, 689, 24},
     .text = "___________________________________________________________________________________________________________________"},
    {.name = "时钟1", .kind = Timer, .parent = "外形框1"},
};

const QString kExportPanel = QStringLiteral("外形框8");
const QString kImportPath = QStringLiteral("add");
const QString kExportPath = QStringLiteral("addb");
const QString kFailureText = QStringLiteral("操作失败请重试！\r\n如果仍然失败请联系本人！");
const QString kFailureTitle = QStringLiteral("Mirt Tessel - TaoLinShe");

} // namespace

PackageWizardWindow::PackageWizardWindow(app::WindowManager& windows) : Window(windows, kName, kLayout)
{
    onPress("透明标签4", &PackageWizardWindow::quit);
    onPress("透明标签3", &PackageWizardWindow::quit);
    onPress("透明标签1", &PackageWizardWindow::importBrowse);
    onPress("透明标签2", &PackageWizardWindow::importPackage);
    onPress("透明标签6", &PackageWizardWindow::exportBrowse);
    onPress("透明标签5", &PackageWizardWindow::exportPackage);
    // The panel must hide what lies under it, not just frame it.
    if (QWidget* panel = control(kExportPanel))
        panel->setAutoFillBackground(true);
}

void PackageWizardWindow::created()
{
    const bool exporting = state().wizardMode == app::ProcessState::kWizardExportMode;
    control(kExportPanel)->setVisible(exporting);
    if (exporting)
        setText(QStringLiteral("Tile"), QStringLiteral("Mirt Tessel TaoLinShe - 数据库导出向导！"));
}

void PackageWizardWindow::importBrowse()
{
    platform::FileDialogRequest request;
    request.mode = platform::FileDialogRequest::Mode::Open;
    request.owner = this;
    request.title = QStringLiteral("TaoLinShe - 打开对应的数据包文件！");
    request.filters = {{QStringLiteral("Mirt DataBase zip"), QStringLiteral("*.zip")},
                       {QStringLiteral("所有文件"), QStringLiteral("*.*")}};
    // The root of the system drive ("C:\" on Windows).
    request.initialFolder = QDir::toNativeSeparators(QDir::rootPath());
    // A cancelled dialog empties the box.
    setText(kImportPath, platform::fileDialog(request));
}

// The package is decoded as it is read, into a temporary file beside data.mdb that the
// write after the progress animation puts in place. A file that does not decode (not a
// package, another key, damaged) is refused like a failed write: data.mdb keeps what it had.
void PackageWizardWindow::importPackage()
{
    app::ProcessState& process = state();
    PackageFile database(platform::runDirectoryFile(process.runDirectory, QStringLiteral("\\data.mdb")),
                         process.settings.packageKey);
    if (!platform::readFileInPieces(text(kImportPath), [&database](std::string_view piece) { database.feed(piece); }))
        database.discard();
    windows().openModal(QStringLiteral("ProgressWindow"));
    if (database.finish() != PackageFile::Outcome::Written) {
        showFailure();
        return;
    }
    windows().openModal(QStringLiteral("SuccessWindow"));
    windows().open(QStringLiteral("SplashWindow"));
    requestClose();
}

void PackageWizardWindow::exportBrowse()
{
    platform::FileDialogRequest request;
    request.mode = platform::FileDialogRequest::Mode::Save;
    request.owner = this;
    request.title = QStringLiteral("您想将文件导出的哪里？");
    request.filters = {{QStringLiteral("Mirt DataBase Files *.zip"), QStringLiteral("*.zip")}};
    request.confirmOverwrite = true;
    const QString chosen = platform::fileDialog(request);
    // The suffix goes on every chosen path, also one that ends in ".zip" already.
    if (!chosen.isEmpty())
        setText(kExportPath, chosen + QStringLiteral(".zip"));
}

// The copy of data.mdb is encoded as it is read, straight into a temporary file beside the
// chosen path that the write after the progress animation puts in place: memory stays
// small whatever the size of the database.
void PackageWizardWindow::exportPackage()
{
    app::ProcessState& process = state();
    const QString database = platform::runDirectoryFile(process.runDirectory, QStringLiteral("\\data.mdb"));
    const QString copy = platform::runDirectoryFile(process.runDirectory, QStringLiteral("\\data.tmp"));
    if (!platform::copyFile(database, copy)) {
        showFailure();
        return;
    }
    const qint64 size = QFileInfo(copy).size();
    platform::FileWriter file(text(kExportPath));
    PackageEncoder encoder(uint64_t(std::max<qint64>(size, 0)), process.settings.packageKey,
                           [&file](std::string_view bytes) { return file.write(bytes); });
    // An empty database would give a package that no import accepts.
    const bool encoded = size > 0 &&
                         platform::readFileInPieces(copy, [&encoder](std::string_view piece) { encoder.feed(piece); }) &&
                         encoder.finish();
    windows().openModal(QStringLiteral("ProgressWindow"));
    if (!encoded || !file.commit()) {
        // data.tmp stays; the next export replaces it.
        showFailure();
        return;
    }
    platform::deleteFile(copy);
    windows().openModal(QStringLiteral("SuccessWindow"));
}

void PackageWizardWindow::showFailure()
{
    platform::messageBox(platform::BoxKind::Warning, kFailureText, kFailureTitle);
}

} // namespace package
