/*
 * Implements the test doubles declared in WindowTesting.h. ScriptedDesktop and ScriptedProcessList
 * install themselves through the platform install functions when constructed, and put back the
 * previous object when destroyed, so nested instances must end in reverse order of creation. Each
 * ScriptedDesktop dialog method records its request and pops the next queued answer, falling back
 * to a fixed default once the queue is empty. whenOpened defers an action until a matching window
 * has opened and the event loop runs, and press clicks a named control.
 */
#include "WindowTesting.h"

#include <QPointer>
#include <QTest>
#include <QTimer>
#include <memory>

namespace taolin_test {

// previous_ keeps whatever installDesktop returns, and the destructor reinstalls it.
ScriptedDesktop::ScriptedDesktop() : previous_(platform::installDesktop(this)) {}

ScriptedDesktop::~ScriptedDesktop() { platform::installDesktop(previous_); }

int ScriptedDesktop::messageBox(platform::BoxKind kind, const QString& text, const QString& title)
{
    // The box is appended before the callback runs, because whileBoxShown is handed
    // boxes.constLast() and must see this box.
    boxes << Box{kind, text, title};
    if (whileBoxShown)
        whileBoxShown(boxes.constLast());
    // Answers are used first in, first out, one per box; an empty queue answers platform::kBoxOk.
    return boxAnswers.isEmpty() ? platform::kBoxOk : boxAnswers.takeFirst();
}

QString ScriptedDesktop::fileDialog(const platform::FileDialogRequest& request)
{
    dialogs << request;
    // Once dialogAnswers is used up, every dialog returns an empty QString.
    return dialogAnswers.isEmpty() ? QString() : dialogAnswers.takeFirst();
}

int ScriptedDesktop::popupMenu(const QStringList& entries, const QPoint& globalPosition)
{
    menus << Menu{entries, globalPosition};
    return menuAnswers.isEmpty() ? platform::kNoMenuEntry : menuAnswers.takeFirst();
}

bool ScriptedDesktop::shellOpen(const QString& target)
{
    shellOpened << target;
    return shellOpenSucceeds;
}

namespace {
const app::ControlRow kStandInLayout[] = {{.name = "时钟1", .kind = app::ControlKind::Timer}};
}

StandInWindow::StandInWindow(app::WindowManager& windows, const char* name) : Window(windows, name, kStandInLayout) {}

void defineStandIns(app::WindowManager& windows, std::initializer_list<const char*> names)
{
    // The lambda captures the pointer, not the text, so each name must outlive the manager's
    // factories; string literals do.
    for (const char* name : names)
        windows.define(QString::fromUtf8(name), [name](app::WindowManager& w) { return new StandInWindow(w, name); });
}

ScriptedProcessList::ScriptedProcessList(std::vector<std::string> running, std::string ownName)
    : running_(std::move(running)), ownName_(std::move(ownName)), previous_(platform::installProcessList(this))
{
}

ScriptedProcessList::~ScriptedProcessList() { platform::installProcessList(previous_); }

void whenOpened(app::WindowManager& windows, const QString& name, std::function<void(app::Window&)> action)
{
    // The connection sits in a shared_ptr that its own lambda captures, so the lambda can
    // disconnect itself after the first window with a matching name.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = QObject::connect(&windows, &app::WindowManager::opened, &windows,
                                   [connection, name, action = std::move(action)](app::Window* window) {
                                       if (window->name() != name)
                                           return;
                                       QObject::disconnect(*connection);
                                       // If the window is deleted before the zero-delay timer
                                       // fires, the QPointer turns null and the action is skipped;
                                       // the window is also the timer's context.
                                       QPointer<app::Window> target = window;
                                       // The delay lets a modal open enter its own loop before the
                                       // action runs.
                                       QTimer::singleShot(0, window, [target, action] {
                                           if (target)
                                               action(*target);
                                       });
                                   });
}

void press(app::Window& window, const QString& control)
{
    QWidget* widget = window.control(control);
    // Aborts the test when the window has no control with that name.
    QTEST_ASSERT(widget);
    QTest::mousePress(widget, Qt::LeftButton, {}, widget->rect().center());
}

} // namespace taolin_test
