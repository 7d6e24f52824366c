#include "app/TransferWait.h"

#include <QApplication>
#include <QEvent>

namespace app {

namespace {

void drawAndTick() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

} // namespace

void TransferWait::transferStarted()
{
    qApp->installEventFilter(this);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    drawAndTick();
}

void TransferWait::transferWaiting() { drawAndTick(); }

// Input that came in during the last round is dropped too.
void TransferWait::transferEnded()
{
    drawAndTick();
    QApplication::restoreOverrideCursor();
    qApp->removeEventFilter(this);
}

// Mouse, keyboard, wheel and touch go nowhere; so does a close asked for by the window
// system, since the window may be the one whose handler waits. Everything else (paint,
// expose, timers) passes.
bool TransferWait::eventFilter(QObject* watched, QEvent* event)
{
    if (event->isInputEvent())
        return true;
    if (event->type() == QEvent::Close && event->spontaneous()) {
        event->ignore();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace app
