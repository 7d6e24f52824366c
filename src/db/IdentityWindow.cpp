/*
 * Lays out a read-only view of the signed-in member and fills it from the process state. The
 * constructor builds the controls from kLayout and binds the exit label. created then copies
 * account, level, name, department and permission into the five read-only edit boxes, once, so
 * later changes to the state do not show while the window is open.
 */
#include "db/IdentityWindow.h"

#include "app/ProcessState.h"

namespace db {

namespace {

using enum app::ControlKind;

// Each row names a control, gives its kind and, for most of them, the control it sits in; every
// parent is listed before the controls placed inside it. The five edit boxes start with "*" until
// created puts the member's fields in them.
const app::ControlRow kLayout[] = {
    {.name = "外形框1", .kind = ShapeBox, .place = {0, 0, 440, 216}},
    {.name = "时钟1", .kind = Timer, .parent = "外形框1"},
    {.name = "外形框20", .kind = ShapeBox, .parent = "外形框1", .place = {336, 40, 96, 32}},
    {.name = "透明标签14", .kind = TransparentLabel, .parent = "外形框20", .place = {4, 0, 88, 32}, .text = "退出"},
    {.name = "外形框3", .kind = ShapeBox, .parent = "外形框1", .place = {8, 40, 320, 168}},
    {.name = "标签3", .kind = Label, .parent = "外形框3", .place = {8, 8, 304, 24},
     .text = "您的信息如下_____________________________________________________"},
    {.name = "编辑框1", .kind = EditBox, .parent = "外形框3", .place = {68, 37, 243, 16}, .text = "*",
     .readOnly = true},
    {.name = "编辑框2", .kind = EditBox, .parent = "外形框3", .place = {68, 64, 243, 16}, .text = "*",
     .readOnly = true},
    {.name = "编辑框3", .kind = EditBox, .parent = "外形框3", .place = {68, 93, 243, 16}, .text = "*",
     .readOnly = true},
    {.name = "编辑框4", .kind = EditBox, .parent = "外形框3", .place = {68, 120, 243, 16}, .text = "*",
     .readOnly = true},
    {.name = "编辑框5", .kind = EditBox, .parent = "外形框3", .place = {68, 144, 243, 16}, .text = "*",
     .readOnly = true},
    {.name = "透明标签1", .kind = TransparentLabel, .parent = "外形框3", .place = {8, 30, 56, 32}, .text = "您的帐号："},
    {.name = "透明标签2", .kind = TransparentLabel, .parent = "外形框3", .place = {8, 56, 56, 32}, .text = "您的级别："},
    {.name = "透明标签3", .kind = TransparentLabel, .parent = "外形框3", .place = {8, 85, 56, 32}, .text = "您的姓名："},
    {.name = "透明标签4", .kind = TransparentLabel, .parent = "外形框3", .place = {8, 112, 56, 32}, .text = "组别代号："},
    {.name = "透明标签5", .kind = TransparentLabel, .parent = "外形框3", .place = {8, 136, 56, 32}, .text = "您的权限："},
    {.name = "标签9", .kind = Label, .parent = "外形框1", .place = {8, 8, 384, 24}, .text = "Mirt Tessel - TaoLinShe"},
    {.name = "标签4", .kind = Label, .parent = "外形框1", .place = {8, 16, 425, 24},
     .text = "_____________________________________________________________________"},
};

} // namespace

IdentityWindow::IdentityWindow(app::WindowManager& windows) : Window(windows, kName, kLayout)
{
    // Pressing the label 透明标签14 closes the window through quit.
    onPress("透明标签14", &IdentityWindow::quit);
}

void IdentityWindow::created()
{
    // The boxes take the member's texts in this order: 编辑框1 account, 编辑框2 level, 编辑框3 name, 编辑框4
    // department, 编辑框5 permission, matching the captions 透明标签1 to 透明标签5 beside them.
    const app::CurrentMember& member = state().currentMember;
    setText(QStringLiteral("编辑框1"), member.account);
    setText(QStringLiteral("编辑框2"), member.level);
    setText(QStringLiteral("编辑框3"), member.name);
    setText(QStringLiteral("编辑框4"), member.department);
    setText(QStringLiteral("编辑框5"), member.permission);
}

} // namespace db
