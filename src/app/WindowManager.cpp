/*
 * Makes windows by name from registered factories, keeps the list of windows that have not gone,
 * and opens them modally or not. create rejects a window with a build problem. Otherwise it adds
 * the window to the list before running its creation event, then centres and shows it unless that
 * event already asked it to close. open and openModal reuse a same-named window that is not
 * closing. Window calls forget when it goes, and emptying the list emits lastWindowClosed. The
 * constructor lends transferWait_ to the process state and the destructor takes it back.
 */
#include "app/WindowManager.h"

#include "app/Window.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>

namespace app {

namespace {

// The window is centred with integer halves, offset by the screen's origin. A 440×144 window on a
// 1920×1080 screen at (0,0) goes to (740,468). With no primary screen the window stays where it
// is.
void centreOnPrimaryScreen(Window& window)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->geometry();
    window.move(area.x() + (area.width() - window.width()) / 2, area.y() + (area.height() - window.height()) / 2);
}

void bringToFront(Window& window)
{
    // A minimised window is only restored; a visible one is raised and given focus.
    if (window.isMinimized()) {
        window.showNormal();
        return;
    }
    window.raise();
    window.activateWindow();
}

} // namespace

// While a transfer runs, the windows this manager opens are drawn and take no input.
WindowManager::WindowManager(ProcessState& state) : state_(state) { state_.setTransferWaiter(&transferWait_); }

WindowManager::~WindowManager()
{
    // The waiter is withdrawn first, so the state never points at transferWait_ while this object
    // is being torn down.
    state_.setTransferWaiter(nullptr);
    // The list is emptied before the deletes, so any forget reached while they are deleted finds
    // nothing to remove and emits no lastWindowClosed.
    const QList<Window*> left = windows_;
    windows_.clear();
    qDeleteAll(left);
}

// Defining a name again replaces its earlier factory.
void WindowManager::define(const QString& name, Factory factory) { factories_.insert(name, std::move(factory)); }

Window* WindowManager::find(const QString& name) const
{
    for (Window* window : windows_) {
        // Closing windows are skipped, so a window that has asked to close can be replaced by a
        // fresh one of the same name.
        if (window->name() == name && !window->isClosing())
            return window;
    }
    return nullptr;
}

QList<Window*> WindowManager::windows() const { return windows_; }

std::unique_ptr<Window> WindowManager::make(const QString& name)
{
    const Factory factory = factories_.value(name);
    // The window is not added to the list and its creation event does not run; the caller owns it.
    return std::unique_ptr<Window>(factory ? factory(*this) : nullptr);
}

Window* WindowManager::create(const QString& name)
{
    const Factory factory = factories_.value(name);
    if (!factory)
        return nullptr;
    Window* window = factory(*this);
    // A factory that returns nullptr, or a window with a build problem, gives nullptr; nothing is
    // added or shown.
    if (!window || !window->buildProblem().isEmpty()) {
        // A window that is not as declared is a programming fault; the program goes on as it was.
        if (window)
            qWarning("window %s not opened: %s", qUtf8Printable(name), qUtf8Printable(window->buildProblem()));
        delete window;
        return nullptr;
    }
    // The window is listed before its creation event runs, so find and windows() already see it
    // during created().
    windows_ << window;
    window->runCreation();
    // A window whose creation event requested a close is not shown; opened is still emitted and
    // the pointer still returned.
    if (!window->isClosing()) {
        centreOnPrimaryScreen(*window);
        window->show();
        window->raise();
        window->activateWindow();
    }
    emit opened(window);
    return window;
}

Window* WindowManager::open(const QString& name)
{
    if (Window* already = find(name)) {
        bringToFront(*already);
        return already;
    }
    return create(name);
}

void WindowManager::openModal(const QString& name)
{
    if (Window* already = find(name)) {
        bringToFront(*already);
        return;
    }
    // Only windows this call disabled are remembered. Windows an outer modal call had already
    // disabled therefore stay disabled afterwards, and QPointer drops any that are deleted
    // meanwhile.
    QList<QPointer<Window>> disabled;
    for (Window* other : windows_) {
        if (other->isEnabled()) {
            other->setEnabled(false);
            disabled << other;
        }
    }
    // When nothing could be created there is no loop, and the other windows are re-enabled at
    // once.
    QPointer<Window> window = create(name);
    if (window) {
        // The nested loop keeps every window's timers and painting alive, and quits when the new
        // window emits closed.
        QEventLoop loop;
        connect(window, &Window::closed, &loop, &QEventLoop::quit);
        loop.exec();
    }
    for (const QPointer<Window>& other : disabled) {
        if (other)
            other->setEnabled(true);
    }
}

void WindowManager::forget(Window* window)
{
    // A window not in the list is ignored, so a second forget for the same window emits nothing.
    if (!windows_.removeOne(window))
        return;
    if (windows_.isEmpty())
        emit lastWindowClosed();
}

} // namespace app
