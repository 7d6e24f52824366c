#pragma once
// The start-up window: runs the single-instance guard when it is created and, one second
// later, on the first tick of its timer, hands over to the start-up fetch it was given.
// The fetch is given from above (the executable, or a test), so this layer names none
// of the features it starts.
#include "app/Window.h"

#include <functional>

namespace app {

class SplashWindow : public Window {
    Q_OBJECT
public:
    static constexpr char kName[] = "SplashWindow";
    // Runs once, on the first tick, with the timer stopped; it closes the splash or
    // leaves it open.
    using StartupFetch = std::function<void(Window& splash)>;
    SplashWindow(WindowManager& windows, StartupFetch fetch);

protected:
    void created() override;

private:
    void firstTick();

    StartupFetch fetch_;
};

} // namespace app
