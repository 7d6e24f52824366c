#pragma once
// Tells the user that an operation succeeded. Its openers show it modal and wait until
// the user presses its inner area (or Esc).
#include "app/Window.h"

namespace app {

class SuccessWindow : public Window {
    Q_OBJECT
public:
    static constexpr char kName[] = "SuccessWindow";
    explicit SuccessWindow(WindowManager& windows);

private:
    void pressed() { requestClose(); }
};

} // namespace app
