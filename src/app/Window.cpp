#include "app/Window.h"

#include "app/ProcessState.h"
#include "app/TextConversions.h"
#include "app/WindowManager.h"
#include "platform/Desktop.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>

namespace app {

namespace {

const QString kFadeTimer = QStringLiteral("时钟1");

// Stands in for a name missing from the catalogue, so such a window can be made, found
// faulty and discarded.
constexpr WindowEntry kUnknownWindow{"", 0, "", 100, 100, false, Look::Opaque};

constexpr int kFadeStartAlpha = 10;
constexpr int kFadeStep = 10;
constexpr int kFadeEndAlpha = 240;

} // namespace

Window::Window(WindowManager& windows, const char* name, std::span<const ControlRow> layout)
    : QWidget(nullptr), windows_(windows), entry_(findWindowEntry(QString::fromUtf8(name)))
{
    setObjectName(QString::fromUtf8(name));
    if (!entry_) {
        entry_ = &kUnknownWindow;
        addBuildProblem(QStringLiteral("%1 is not in the window catalogue").arg(objectName()));
    }
    Qt::WindowFlags flags = Qt::Window | Qt::FramelessWindowHint;
    if (entry_->minimisable)
        flags |= Qt::WindowMinimizeButtonHint;
    if (entry_->alwaysOnTop)
        flags |= Qt::WindowStaysOnTopHint;
    setWindowFlags(flags);
    // The desktop shows the caption on the taskbar button. Qt gives a window without
    // a title the program's file name instead, so an empty caption goes as a space.
    const QString caption = QString::fromUtf8(entry_->text);
    setWindowTitle(caption.isEmpty() ? QStringLiteral(" ") : caption);
    setFixedSize(entry_->width, entry_->height);

    if (QString problem = buildControls(*this, layout); !problem.isEmpty())
        addBuildProblem(problem);
    if (entry_->look == Look::FadeIn) {
        if (timer(kFadeTimer))
            connect(timer(kFadeTimer), &WindowTimer::tick, this, &Window::fadeTick);
        else
            addBuildProblem(QStringLiteral("a fading window needs the timer 时钟1"));
    }
}

Window::~Window()
{
    // A window that has gone was forgotten then; its manager may be gone by now too.
    if (!gone_)
        windows_.forget(this);
}

void Window::addBuildProblem(const QString& problem)
{
    if (!buildProblem_.isEmpty())
        buildProblem_ += QLatin1String("; ");
    buildProblem_ += problem;
}

ProcessState& Window::state() const { return windows_.state(); }

void Window::requestClose()
{
    if (closing_)
        return;
    closing_ = true;
    QMetaObject::invokeMethod(this, &Window::finishClose, Qt::QueuedConnection);
}

void Window::setAlpha(int alpha)
{
    if (alpha < 0 || alpha > 255)
        alpha = 255;
    alpha_ = alpha;
    alphaHistory_ << alpha;
    setWindowOpacity(alpha / 255.0);
}

void Window::minimise()
{
    if (isVisible())
        showMinimized();
}

QString Window::text(const QString& control) const { return controlText(findChild<QObject*>(control)); }

void Window::setText(const QString& control, const QString& text)
{
    if (QObject* target = findChild<QObject*>(control))
        setControlText(target, text);
}

std::string& Window::fadeLevel() const { return state().fadeLevels[name()]; }

void Window::runCreation()
{
    created();
    switch (entry_->look) {
    case Look::Opaque:
        break;
    case Look::FadeIn:
        setAlpha(kFadeStartAlpha);
        timer(kFadeTimer)->setPeriod(1);
        fadeLevel().clear();
        break;
    case Look::FixedAlpha:
        if (entry_->beep)
            platform::beep();
        setAlpha(entry_->alpha);
        break;
    }
}

// The level is kept as text and converted on every tick, as the other windows read it.
void Window::fadeTick()
{
    std::string& level = fadeLevel();
    const double current = textToNumber(level);
    if (current - kFadeEndAlpha >= -0.0000001) {
        timer(kFadeTimer)->setPeriod(0);
        return;
    }
    level = numberToText(current + kFadeStep);
    setAlpha(textToInteger(level));
}

void Window::finishClose()
{
    if (gone_)
        return;
    gone_ = true;
    closing_ = true;
    closing();
    for (WindowTimer* each : findChildren<WindowTimer*>(Qt::FindDirectChildrenOnly))
        each->setPeriod(0);
    hide();
    emit closed();
    windows_.forget(this);
    deleteLater();
}

void Window::keyPressEvent(QKeyEvent* event)
{
    // Reaches the window only when the control with the focus did not use the key.
    if (event->key() == Qt::Key_Escape) {
        requestClose();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Window::closeEvent(QCloseEvent* event)
{
    // The platform's close (window manager, taskbar) goes the same way as every close.
    if (gone_)
        return;
    event->ignore();
    requestClose();
}

// Presses on the background and on passive controls (shape boxes, plain labels,
// pictures) arrive here; every other control keeps its presses.
void Window::mousePressEvent(QMouseEvent* event)
{
    if (entry_->drag && event->button() == Qt::LeftButton) {
        dragging_ = true;
        dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
    }
    event->accept();
}

void Window::mouseMoveEvent(QMouseEvent* event)
{
    if (dragging_ && (event->buttons() & Qt::LeftButton))
        move(event->globalPosition().toPoint() - dragOffset_);
    event->accept();
}

void Window::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        dragging_ = false;
    event->accept();
}

} // namespace app
