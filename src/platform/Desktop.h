#pragma once
// Every effect the windows have on the desktop outside themselves: message boxes, file
// dialogs, pop-up menus, the beep, opening a folder or URL in the desktop shell, and
// ending the process. Production uses WidgetDesktop; a test installs its own Desktop that
// answers from a script and records what was shown. Nothing else in the program may use
// QMessageBox, QFileDialog or QMenu::exec.
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

class QWidget;

namespace platform {

enum class BoxKind { Error, Warning, Information, Confirmation };

// Result of a message box: 0 is OK; 1 is Cancel, Esc or the close button, which only a
// confirmation box can give.
constexpr int kBoxOk = 0;
constexpr int kBoxCancel = 1;

struct FileFilter {
    QString label;    // what the user reads, e.g. "Mirt DataBase zip"
    QString pattern;  // e.g. "*.zip"
};

struct FileDialogRequest {
    enum class Mode { Open, Save };
    Mode mode = Mode::Open;
    QString title;
    QList<FileFilter> filters;  // the first one is selected
    QString initialFolder;      // empty: the dialog's own choice
    bool confirmOverwrite = false;
    QWidget* owner = nullptr;   // the window that asks: the dialog stays above it
    QString proposedName;       // Save: the file name filled in at opening; empty: none
    bool folderMustExist = false;  // a path in a folder that does not exist is not taken
};

// What popupMenu gives when the menu was closed without choosing an entry.
constexpr int kNoMenuEntry = -1;

class Desktop {
public:
    virtual ~Desktop() = default;
    // Task-modal: every window of the program waits until the box is answered. The text
    // is plain text, shown as it is. A line too long for the box wraps, and a text too
    // tall for the screen scrolls inside the box; the box and its buttons stay on screen.
    virtual int messageBox(BoxKind kind, const QString& text, const QString& title) = 0;
    // The chosen path, or the empty text when the user cancelled.
    virtual QString fileDialog(const FileDialogRequest& request) = 0;
    // Pops a menu of entries up at globalPosition (screen coordinates) and waits for the
    // user: the index of the chosen entry, or kNoMenuEntry.
    virtual int popupMenu(const QStringList& entries, const QPoint& globalPosition) = 0;
    virtual void beep() = 0;
    // target: a local folder or file, or a URL such as "ftp://host". True when the shell took it.
    virtual bool shellOpen(const QString& target) = 0;
    // Ends the process with code. In production it never returns; a test's Desktop
    // records the code and returns.
    virtual void exitProcess(int code) = 0;
};

// The Desktop in use: the one installed last, or WidgetDesktop when none was.
Desktop& desktop();

// Installs replacement (nullptr: back to WidgetDesktop) and returns the one it replaces.
// The caller keeps ownership.
Desktop* installDesktop(Desktop* replacement);

// Shorthands for the operations above on desktop().
inline int messageBox(BoxKind kind, const QString& text, const QString& title)
{
    return desktop().messageBox(kind, text, title);
}
inline QString fileDialog(const FileDialogRequest& request) { return desktop().fileDialog(request); }
inline int popupMenu(const QStringList& entries, const QPoint& globalPosition)
{
    return desktop().popupMenu(entries, globalPosition);
}
inline void beep() { desktop().beep(); }
inline bool shellOpen(const QString& target) { return desktop().shellOpen(target); }

} // namespace platform
