#pragma once
// Opens and closes the program's windows and knows which are open. Windows are made by
// name from the factories defined here (the feature folders define theirs; the
// executable defines all of them, a test only those it needs), so a window opens
// another without knowing its class.
#include "app/ProcessState.h"
#include "app/TransferWait.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

namespace app {

class Window;

class WindowManager : public QObject {
    Q_OBJECT
public:
    explicit WindowManager(ProcessState& state);
    // Deletes the windows that are left, without their closing events.
    ~WindowManager() override;

    ProcessState& state() const { return state_; }

    using Factory = std::function<Window*(WindowManager&)>;
    void define(const QString& name, Factory factory);
    // W has static constexpr char kName[] and a constructor W(WindowManager&, arguments...);
    // the arguments are copied into the factory and given to every window it makes.
    template <class W, class... Arguments>
    void define(Arguments... arguments)
    {
        define(QString::fromUtf8(W::kName),
               [=](WindowManager& windows) { return new W(windows, arguments...); });
    }

    // Non-modal open: creates the window, runs its creation event and shows it, centred
    // on the primary screen. When a window of that name is open (and not closing),
    // nothing is created: it is restored if minimised, else brought to the front.
    // Returns the window, or nullptr when it could not be made.
    Window* open(const QString& name);

    // Modal open: as open, then every other window is disabled and this call returns only
    // after the new window has closed (a nested event loop runs meanwhile, so every
    // window's timers keep ticking). When a window of that name is already open it is
    // only brought to the front and the call returns at once.
    void openModal(const QString& name);

    // Makes the window named name as its class declares it, without opening it: its
    // creation event does not run and it is not shown. Empty when no window of that
    // name is defined. For checks over the layout of every window.
    std::unique_ptr<Window> make(const QString& name);

    // The open window of that name that is not closing, or nullptr.
    Window* find(const QString& name) const;
    // Every window that has not gone yet, closing ones included, oldest first.
    QList<Window*> windows() const;

signals:
    // A window was created and shown (before a modal one starts its loop).
    void opened(app::Window* window);
    // The last window has gone: the program ends.
    void lastWindowClosed();

private:
    friend class Window;
    Window* create(const QString& name);
    void forget(Window* window);

    ProcessState& state_;
    TransferWait transferWait_;
    QHash<QString, Factory> factories_;
    QList<Window*> windows_;
};

} // namespace app
