#pragma once
// The announcement editor, opened from the administration panel. Publishing or
// withdrawing writes haveinf and theinf into the local settings file and then carries
// the whole local file to the server, so updata and noinf as they stand locally go
// with it. The current announcement is not loaded: the box starts empty.
#include "app/Window.h"

#include <string>

namespace server {

class AnnouncementWindow : public app::Window {
    Q_OBJECT
public:
    static constexpr char kName[] = "AnnouncementWindow";
    explicit AnnouncementWindow(app::WindowManager& windows);

private:
    void publish();
    void withdraw();
    void quit() { requestClose(); }
    void store(const char* haveinf, const std::string& theinf);
};

} // namespace server
