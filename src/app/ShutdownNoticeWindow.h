#pragma once
// Tells a second copy of the client (or an outdated one) that it will not run; a press
// anywhere in it ends the program.
#include "app/Window.h"

namespace app {

class ShutdownNoticeWindow : public Window {
    Q_OBJECT
public:
    static constexpr char kName[] = "ShutdownNoticeWindow";
    explicit ShutdownNoticeWindow(WindowManager& windows);

private:
    void pressed();
};

} // namespace app
