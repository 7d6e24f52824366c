/*
 * Builds the shutdown notice from a fixed control table and ends the whole program when it is
 * pressed. Window's constructor lays out the rows of kLayout by name and parent, and this
 * constructor then ties the press handler to 透明标签1, the transparent label laid over everything
 * else.
 */
#include "app/ShutdownNoticeWindow.h"

#include "app/Exit.h"

namespace app {

namespace {

using enum ControlKind;

const ControlRow kLayout[] = {
    {.name = "外形框1", .kind = ShapeBox, .place = {0, 0, 528, 304}},
    {.name = "外形框3", .kind = ShapeBox, .parent = "外形框1", .place = {8, 8, 512, 56}},
    {.name = "标签3", .kind = Label, .parent = "外形框3", .place = {38, 8, 448, 39},
     .text = "Security mechanisms start", .font = "Arial Black", .fontSize = 18},
    // Covers the whole window, so a press anywhere lands on it.
    {.name = "透明标签1", .kind = TransparentLabel, .parent = "外形框1", .place = {0, 0, 584, 336}},
    {.name = "外形框2", .kind = ShapeBox, .parent = "外形框1", .place = {80, 210, 392, 72}},
    {.name = "标签1", .kind = Label, .parent = "外形框2", .place = {88, 16, 264, 39}, .text = "Program error",
     .font = "Arial Black", .fontSize = 18},
    {.name = "标签2", .kind = Label, .parent = "外形框1", .place = {8, 77, 504, 208},
     .text = "Mirt Corporation 9.133\r\n"
             "Application:陶林社内部管理程序\r\n"
             "System:Windows or NT32 down\r\n"
             "GUI System:Mirt System 6.0(0X01001110)\r\n"
             "Request : Found a safe problem, the program will be shut off\r\n"
             "The request was rejected\r\n"
             "Because it is not safe, and against the Mirt Corporation`s subsidiary of safety regulations. "
             "Easily accessed by hackers\r\n"
             "The code:00100010 X 001010010"},
};

} // namespace

ShutdownNoticeWindow::ShutdownNoticeWindow(WindowManager& windows) : Window(windows, kName, kLayout)
{
    onPress("透明标签1", &ShutdownNoticeWindow::pressed);
}

// Ends the whole program through exitProgram with the shared process state, rather than asking
// only this window to close as SuccessWindow does.
void ShutdownNoticeWindow::pressed() { exitProgram(state()); }

} // namespace app
