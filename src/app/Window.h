#pragma once
// The base of the fifteen windows. A window class declares its controls as a table
// (WindowBuilder.h), names its catalogue row (WindowCatalogue.h), wires its handlers in
// its constructor and writes each handler as a short method:
//
//   class IdentityWindow : public app::Window {
//   public:
//       static constexpr char kName[] = "IdentityWindow";
//       explicit IdentityWindow(app::WindowManager& windows);
//   protected:
//       void created() override;      // creation event, before the window is first shown
//   private:
//       void quit() { requestClose(); }
//   };
//
//   IdentityWindow::IdentityWindow(app::WindowManager& windows) : Window(windows, kName, kLayout)
//   {
//       onPress("透明标签14", &IdentityWindow::quit);
//   }
//
// What every window gets from here: no system frame, its own taskbar button, centred on
// the primary screen, Esc closes it, Tab in control order, drag by background, shape
// boxes, plain labels and pictures where the catalogue says so, the look of its
// catalogue row (fade-in or fixed alpha), and a close that takes effect once the
// running handler has returned. Windows are opened and closed through WindowManager.
#include "app/Controls.h"
#include "app/WindowBuilder.h"
#include "app/WindowCatalogue.h"

#include <QAbstractButton>
#include <QList>
#include <QPoint>
#include <QWidget>
#include <span>
#include <string>

namespace app {

struct ProcessState;
class WindowManager;

class Window : public QWidget {
    Q_OBJECT
public:
    Window(WindowManager& windows, const char* name, std::span<const ControlRow> layout);
    ~Window() override;

    const WindowEntry& entry() const { return *entry_; }
    QString name() const { return objectName(); }
    // Empty when the window was made as declared; otherwise what is wrong with its
    // table or catalogue row. WindowManager does not open a window with a problem.
    QString buildProblem() const { return buildProblem_; }

    ProcessState& state() const;
    WindowManager& windows() const { return windows_; }

    // Window operations.
    // Asks the window to close. It goes when the running handler has returned to an
    // event loop; from now on it counts as not open. Its closing() runs when it goes.
    void requestClose();
    bool isClosing() const { return closing_; }
    // Uniform translucency, 0 invisible to 255 opaque; a value outside 0-255 counts as 255.
    void setAlpha(int alpha);
    int alpha() const { return alpha_; }
    // Every alpha set on this window, in order (tests read it).
    const QList<int>& alphaHistory() const { return alphaHistory_; }
    void minimise();

    // Controls, by their stored names.
    template <class T = QWidget>
    T* control(const QString& name) const
    {
        return findChild<T*>(name);
    }
    WindowTimer* timer(const QString& name) const { return findChild<WindowTimer*>(name, Qt::FindDirectChildrenOnly); }
    // Text of a control as the system reads it ("\r\n" breaks); see controlText.
    QString text(const QString& control) const;
    void setText(const QString& control, const QString& text);

    // This window's fade level (ProcessState::fadeLevels).
    std::string& fadeLevel() const;

signals:
    // The window has gone: its closing() has run and it is no longer counted.
    void closed();

protected:
    // Creation event: all controls exist, the window is not shown yet. The catalogue
    // look (fade-in, fixed alpha) is applied after it returns.
    virtual void created() {}
    // The window goes (after a close request, Esc or the platform's close).
    virtual void closing() {}

    // Handler wiring, for the constructor of a window class.
    template <class W>
    void onPress(const QString& transparentLabel, void (W::*handler)())
    {
        wire<PressLabel>(transparentLabel, &PressLabel::pressed, handler);
    }
    template <class W>
    void onClick(const QString& button, void (W::*handler)())
    {
        wire<QAbstractButton>(button, &QAbstractButton::clicked, handler);
    }
    template <class W>
    void onTick(const QString& timerName, void (W::*handler)())
    {
        wire<WindowTimer>(timerName, &WindowTimer::tick, handler);
    }

    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    friend class WindowManager;

    // A name that is not a control of that kind is a build problem of the window.
    template <class Control, class Signal, class W>
    void wire(const QString& name, Signal signal, void (W::*handler)())
    {
        if (Control* source = control<Control>(name))
            connect(source, signal, static_cast<W*>(this), handler);
        else
            addBuildProblem(QStringLiteral("no control %1 to wire a handler to").arg(name));
    }
    void addBuildProblem(const QString& problem);

    void runCreation();
    void finishClose();
    void fadeTick();

    WindowManager& windows_;
    const WindowEntry* entry_;
    QString buildProblem_;
    bool closing_ = false;
    bool gone_ = false;
    int alpha_ = 255;
    QList<int> alphaHistory_;
    bool dragging_ = false;
    QPoint dragOffset_;
};

} // namespace app
