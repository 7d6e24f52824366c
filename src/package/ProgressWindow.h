#pragma once
// A fixed-length progress animation, opened modal by the package wizard before each
// write of a file: 2 points every 30 ms, and the window closes itself on the tick that
// takes the position past 100 (the 51st, at 102). It has nothing to cancel: its "Exit"
// mark does nothing.
#include "app/Window.h"

namespace package {

class ProgressWindow : public app::Window {
    Q_OBJECT
public:
    static constexpr char kName[] = "ProgressWindow";
    explicit ProgressWindow(app::WindowManager& windows);

private:
    void step();
};

} // namespace package
