#pragma once
// The fifteen windows of the client, one row each. A window's class names its row by
// the catalogue name; the window framework takes frame, size, caption, drag and look
// from here.
#include <QString>
#include <span>

namespace app {

// What a window does to its alpha when it is created, after its own creation handler:
//   Opaque      nothing;
//   FadeIn      alpha 10, fadeLevel "", timer 时钟1 at 1 ms; each tick of 时钟1 adds 10
//               up to 240 (Window::fadeTick);
//   FixedAlpha  beep first when beep is set, then the fixed alpha.
enum class Look { Opaque, FadeIn, FixedAlpha };

struct WindowEntry {
    const char* name;       // catalogue name, e.g. "LoginWindow"
    long long formId;       // identifier under which the layout is stored
    const char* text;       // caption; shows only on the taskbar button
    int width;
    int height;
    bool drag;              // moved by dragging its background
    Look look;
    int alpha = 255;        // FixedAlpha only
    bool beep = false;      // FixedAlpha only
    bool alwaysOnTop = false;
    bool minimisable = false;  // the platform (e.g. the taskbar) may minimise it
};

std::span<const WindowEntry> windowCatalogue();

// The row named name, or nullptr.
const WindowEntry* findWindowEntry(const QString& name);

} // namespace app
