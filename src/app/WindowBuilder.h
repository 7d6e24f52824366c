#pragma once
// A window's controls as data. Each window lists its controls once, in control order,
// as a table of ControlRow, and buildControls makes them:
//
//   const app::ControlRow kLayout[] = {
//       {.name = "外形框1", .kind = ControlKind::ShapeBox, .place = {0, 0, 440, 144}},
//       {.name = "编辑框_登陆_用户名", .kind = ControlKind::EditBox, .parent = "外形框1",
//        .place = {68, 55, 259, 20}, .byteLimit = 15},
//       {.name = "时钟1", .kind = ControlKind::Timer},
//   };
//
// Rules the builder keeps:
// - every control gets its stored name as Qt object name (findChild finds it);
// - a parent must come before its children; an empty parent is the window;
// - Tab goes through the controls in table order;
// - among siblings, a control the user acts on (transparent label, edit box, button,
//   check box, list view), or a frame holding one, lies above controls that only show
//   something, so a transparent label over labels takes every press on them; otherwise
//   the earlier control lies on top, as in a dialog template (a window that needs
//   another order raises a control in its creation event);
// - a timer with a design period above 0 is running when the build ends.
#include "app/Controls.h"

#include <QString>
#include <span>

class QWidget;

namespace app {

struct Place {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Fields in declaration order, as designated initializers must name them.
struct ControlRow {
    const char* name;
    ControlKind kind;
    const char* parent = "";        // "" = the window
    Place place = {};               // relative to the parent
    const char* text = "";          // UTF-8; line breaks "\r\n"
    const char* font = "";          // font family; "" = the window's font
    int fontSize = 0;               // points; 0 = the window's size
    bool bold = false;
    bool hidden = false;            // not visible at opening
    bool multiLine = false;         // edit boxes
    bool verticalScrollBar = false; // multi-line edit boxes
    bool password = false;          // edit boxes: every character shows as "*"
    bool readOnly = false;          // edit boxes
    int byteLimit = 0;              // one-line edit boxes: most GBK bytes typing may reach; 0 = none
    int period = 0;                 // timers: design period in ms
    const char* picture = "";       // picture boxes: Qt resource path
};

// Builds layout into window. Returns the empty text on success, otherwise what is wrong
// with the table (unknown or later parent, repeated name); then nothing is built.
QString buildControls(QWidget& window, std::span<const ControlRow> layout);

} // namespace app
