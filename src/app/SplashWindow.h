#pragma once
// The start-up window: runs the single-instance guard when it is created and hands
// over to the start-up fetch on the first tick of its timer, one second later.
#include "app/Window.h"

namespace app {

class SplashWindow : public Window {
    Q_OBJECT
public:
    static constexpr char kName[] = "SplashWindow";
    explicit SplashWindow(WindowManager& windows);

protected:
    void created() override;

private:
    void firstTick();
};

} // namespace app
