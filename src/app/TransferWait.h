#pragma once
// How the windows behave while a transfer runs (TransferContext waits through this):
// they are drawn, so a status text set just before is on screen before the first byte
// goes out and a window uncovered meanwhile is drawn again; their timers tick; the
// cursor shows the wait; and input made meanwhile is dropped, not handed on afterwards,
// so that no click starts a second transfer or opens a window once the wait is over.
// The handler that started the transfer still waits for its result. A timer handler
// that would start a transfer looks at TransferContext::busy() first and leaves the
// work to a later tick.
#include "platform/TransferContext.h"

#include <QObject>

namespace app {

class TransferWait final : public QObject, public platform::TransferWaiter {
public:
    void transferStarted() override;
    void transferWaiting() override;
    void transferEnded() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace app
