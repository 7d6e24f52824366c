#pragma once
// Shows the signed-in member's five fields, as they are when the window opens.
// Opened modal by both consoles' "我的信息".
#include "app/Window.h"

namespace db {

class IdentityWindow : public app::Window {
    Q_OBJECT
public:
    static constexpr char kName[] = "IdentityWindow";
    explicit IdentityWindow(app::WindowManager& windows);

protected:
    void created() override;

private:
    void quit() { requestClose(); }
};

} // namespace db
