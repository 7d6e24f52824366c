#include "platform/WidgetDesktop.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QLibraryInfo>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextEdit>
#include <QTranslator>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace platform {

namespace {

Desktop* installed = nullptr;

QMessageBox::Icon iconOf(BoxKind kind)
{
    switch (kind) {
    case BoxKind::Error: return QMessageBox::Critical;
    case BoxKind::Warning: return QMessageBox::Warning;
    case BoxKind::Information: return QMessageBox::Information;
    case BoxKind::Confirmation: return QMessageBox::NoIcon;
    }
    return QMessageBox::NoIcon;
}

// The system's texts break lines with "\r\n"; Qt lays out "\n".
QString displayed(QString text) { return text.replace(QLatin1String("\r\n"), QLatin1String("\n")); }

// A filter's patterns as the client gives them ("*.txt;*.doc", "*.*") in Qt's form. "*.*"
// means every file, also one without a dot in its name, which Qt's "*.*" would hide.
QString qtPatterns(const QString& patterns)
{
    QStringList each = patterns.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& pattern : each) {
        pattern = pattern.trimmed();
        if (pattern == QLatin1String("*.*"))
            pattern = QStringLiteral("*");
    }
    return each.join(QLatin1Char(' '));
}

// A text taller than the screen allows, or with a line too long to break between words
// (a path, a URL, a name from a server), is shown in a read-only text area of a capped
// width and height instead of the label: the long line wraps anywhere, a tall text
// scrolls, and the box and its buttons stay on screen both ways. A label cannot wrap
// inside a word, and a box sized for the longest word grows past the screen.
void fitOnScreen(QMessageBox& box, const QString& text)
{
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!label || !screen || !box.layout())
        return;
    const QRect available = screen->availableGeometry();
    const int width = std::min(500, available.width() / 2);
    // Room for the title bar, the margins and the buttons, with some to spare.
    const int room = std::max(available.height() - 240, available.height() / 2);
    label->setWordWrap(true);
    if (label->minimumSizeHint().width() <= width && label->heightForWidth(width) <= room)
        return;
    auto* area = new QTextEdit(&box);
    area->setReadOnly(true);
    area->setPlainText(text);
    area->setFrameShape(QFrame::NoFrame);
    area->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // It reads as the box's text, not as a field to type in; Enter still answers the box.
    QPalette look = area->palette();
    look.setColor(QPalette::Base, look.color(QPalette::Window));
    area->setPalette(look);
    area->setFocusPolicy(Qt::ClickFocus);
    // Wrapped at the box's width from the start: a hidden text area lays its text out at
    // the width it has before it is shown, a narrow one, and the area would be sized for
    // that many lines, far taller than the text it shows.
    area->setLineWrapMode(QTextEdit::FixedPixelWidth);
    area->setLineWrapColumnOrWidth(width);
    const int height = static_cast<int>(std::ceil(area->document()->size().height()));
    const int scrollBar = height > room ? area->verticalScrollBar()->sizeHint().width() : 0;
    area->setFixedSize(width + scrollBar, std::min(height, room));
    delete box.layout()->replaceWidget(label, area);
    label->hide();
}

} // namespace

bool loadChineseQtTexts()
{
    // Qt's folder, else the copy built into the program (the Windows build's).
    const QString folders[] = {QLibraryInfo::path(QLibraryInfo::TranslationsPath), QStringLiteral(":/translations")};
    for (const QString& folder : folders) {
        auto* translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"), QStringLiteral("_"),
                             folder))
            return QCoreApplication::installTranslator(translator);
        delete translator;
    }
    return false;
}

Desktop& desktop()
{
    static WidgetDesktop widgets;
    return installed ? *installed : widgets;
}

Desktop* installDesktop(Desktop* replacement)
{
    Desktop* previous = installed;
    installed = replacement;
    return previous;
}

int WidgetDesktop::messageBox(BoxKind kind, const QString& text, const QString& title)
{
    // No owner window and application-modal: the box blocks every window of the program.
    QMessageBox box(iconOf(kind), title, displayed(text));
    // Texts from servers and files (an announcement, a listed name) show as they are:
    // never read as rich text, whose links, pictures and styles a server could choose.
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    QPushButton* ok = box.addButton(QMessageBox::Ok);
    if (kind == BoxKind::Confirmation) {
        // Esc and the close button count as Cancel.
        box.setEscapeButton(box.addButton(QMessageBox::Cancel));
    } else {
        box.setEscapeButton(ok);
    }
    box.setDefaultButton(ok);
    // Some desktops put icons on standard buttons; the program's boxes have none.
    for (QAbstractButton* button : box.buttons())
        button->setIcon(QIcon());
    fitOnScreen(box, displayed(text));
    box.exec();
    return box.clickedButton() == ok ? kBoxOk : kBoxCancel;
}

QString WidgetDesktop::fileDialog(const FileDialogRequest& request)
{
    QStringList filters;
    for (const FileFilter& filter : request.filters)
        filters << filter.label + QLatin1String(" (") + qtPatterns(filter.pattern) + QLatin1Char(')');
    QFileDialog dialog(request.owner, request.title, request.initialFolder, filters.join(QLatin1String(";;")));
    dialog.setWindowModality(Qt::ApplicationModal);
    const bool save = request.mode == FileDialogRequest::Mode::Save;
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
    if (!request.proposedName.isEmpty())
        dialog.selectFile(request.proposedName);
    for (;;) {
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return {};
        const QString chosen = dialog.selectedFiles().constFirst();
        const QString folder = QFileInfo(chosen).absolutePath();
        if (!request.folderMustExist || QFileInfo(folder).isDir())
            return QDir::toNativeSeparators(chosen);
        messageBox(BoxKind::Warning,
                   QStringLiteral("文件夹“%1”不存在。\r\n请检查路径是否正确。").arg(QDir::toNativeSeparators(folder)),
                   request.title);
    }
}

int WidgetDesktop::popupMenu(const QStringList& entries, const QPoint& globalPosition)
{
    QMenu menu;
    for (const QString& entry : entries)
        menu.addAction(entry);
    const QAction* chosen = menu.exec(globalPosition);
    return chosen ? int(menu.actions().indexOf(chosen)) : kNoMenuEntry;
}

void WidgetDesktop::beep() { QApplication::beep(); }

bool WidgetDesktop::shellOpen(const QString& target)
{
    const QUrl url(target);
    const bool isUrl = url.isValid() && url.scheme().size() > 1;
    return QDesktopServices::openUrl(isUrl ? url : QUrl::fromLocalFile(target));
}

void WidgetDesktop::exitProcess(int code)
{
    // Ends at once, in the middle of the running handler: nothing of the program may
    // run after this. Every file the client writes is complete before its handler
    // goes on, so only the standard streams need flushing.
    std::fflush(nullptr);
    std::_Exit(code);
}

} // namespace platform
