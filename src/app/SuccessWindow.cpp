/*
 * Builds the success message from a fixed control table and closes the window when its inner area
 * is pressed.
 */
#include "app/SuccessWindow.h"

namespace app {

namespace {

using enum ControlKind;

// 透明标签1 takes the same place as the text of 标签2, leaving out the border of 外形框1, so a press on the
// text reaches pressed() and requestClose.
const ControlRow kLayout[] = {
    {.name = "外形框1", .kind = ShapeBox, .place = {0, 0, 680, 224}},
    {.name = "透明标签1", .kind = TransparentLabel, .parent = "外形框1", .place = {8, 8, 664, 208}},
    {.name = "外形框2", .kind = ShapeBox, .parent = "外形框1", .place = {152, 120, 392, 72}},
    {.name = "标签1", .kind = Label, .parent = "外形框2", .place = {24, 16, 352, 39}, .text = "Successful execution",
     .font = "Arial Black", .fontSize = 18},
    {.name = "标签2", .kind = Label, .parent = "外形框1", .place = {8, 8, 664, 208},
     .text = "Mirt Corporation 9.133\r\n"
             "Application:Mirt Tessel - TaoLinShe\r\n"
             "System:Windows or NT32 down\r\n"
             "GUI System:Mirt System 6.0(0X01001110)\r\n"
             "Your command was executed!\r\n"
             "And your identity has been verified!\r\n"
             "And this is you command:\r\n"},
};

} // namespace

SuccessWindow::SuccessWindow(WindowManager& windows) : Window(windows, kName, kLayout)
{
    onPress("透明标签1", &SuccessWindow::pressed);
}

} // namespace app
