/*
 * Builds the window from kLayout and moves its bar forward by kStep on each tick of the timer
 * control, closing the window once the position passes kMaximum.
 */
#include "package/ProgressWindow.h"

namespace package {

namespace {

using enum app::ControlKind;

const app::ControlRow kLayout[] = {
    {.name = "外形框1", .kind = ShapeBox, .place = {0, 0, 480, 40}},
    {.name = "进度条1", .kind = ProgressBar, .parent = "外形框1", .place = {11, 8, 365, 24}},
    {.name = "外形框3", .kind = ShapeBox, .parent = "外形框1", .place = {384, 8, 88, 24}},
    {.name = "透明标签2", .kind = TransparentLabel, .parent = "外形框3", .place = {0, 0, 88, 24}, .text = "Exit"},
    {.name = "时钟1", .kind = Timer, .parent = "外形框1", .period = 30},
};

constexpr int kStep = 2;
constexpr int kMaximum = 100;

} // namespace

ProgressWindow::ProgressWindow(app::WindowManager& windows) : Window(windows, kName, kLayout)
{
    // The handler is bound by control name, so it must match the timer's row in kLayout, which
    // also sets the 30 ms period.
    onTick("时钟1", &ProgressWindow::step);
}

void ProgressWindow::step()
{
    auto* bar = control<app::ProgressBarControl>(QStringLiteral("进度条1"));
    bar->setPosition(bar->position() + kStep);
    if (bar->position() > kMaximum)
        requestClose();
}

} // namespace package
