/*
 * Builds the member table editor entirely from data: one control layout, a mapping of seven boxes
 * to member fields, and a form with English messages. Deleting all records asks for two
 * confirmations. The constructor hands these three to the shared editor with the name kName, and
 * this file adds no behaviour of its own.
 */
#include "editors/MemberEditorWindow.h"

#include "db/Schema.h"

namespace editors {

namespace {

using enum app::ControlKind;

// The box names match those in the data sheet layout, but the captions differ. 编辑代号2 is labelled
// 组号 and 人 is labelled 登录次数. 编辑序号 has no field mapping.
const app::ControlRow kLayout[] = {
    {.name = "图片框1", .kind = PictureBox, .place = {11, 15, 48, 48}},
    {.name = "标签9", .kind = Label, .place = {68, 12, 404, 24}, .text = "Mirt Tessel - TaoLinShe 数据库管理"},
    {.name = "透明标签2", .kind = TransparentLabel, .place = {492, 8, 32, 24}, .text = "X"},
    {.name = "时钟1", .kind = Timer},
    {.name = "标签7", .kind = Label, .place = {71, 48, 64, 16}, .text = "总人员数："},
    {.name = "标签总记录", .kind = Label, .place = {130, 49, 88, 14}, .text = "0"},
    {.name = "按钮第一个", .kind = Button, .place = {232, 48, 32, 20}, .text = "<<"},
    {.name = "按钮上一个", .kind = Button, .place = {272, 48, 32, 20}, .text = "<"},
    {.name = "按钮下一个", .kind = Button, .place = {312, 48, 32, 20}, .text = ">"},
    {.name = "按钮最后一个", .kind = Button, .place = {352, 48, 32, 20}, .text = ">>"},
    {.name = "标签12", .kind = Label, .place = {61, 84, 195, 16}, .text = "类型：成员管理"},
    {.name = "标签11", .kind = Label, .place = {33, 105, 64, 13}, .text = "帐号："},
    {.name = "编辑帐号", .kind = EditBox, .place = {105, 102, 152, 15}},
    {.name = "标签1", .kind = Label, .place = {33, 127, 64, 13}, .text = "姓名："},
    {.name = "编辑姓名", .kind = EditBox, .place = {105, 124, 152, 15}},
    {.name = "标签2", .kind = Label, .place = {33, 147, 64, 13}, .text = "密码："},
    {.name = "编辑密码", .kind = EditBox, .place = {105, 145, 152, 15}},
    {.name = "标签3", .kind = Label, .place = {33, 168, 64, 13}, .text = "级别："},
    {.name = "编辑级别", .kind = EditBox, .place = {105, 166, 152, 15}},
    {.name = "标签4", .kind = Label, .place = {33, 192, 64, 13}, .text = "权限："},
    {.name = "编辑权限", .kind = EditBox, .place = {105, 190, 152, 15}},
    {.name = "标签5", .kind = Label, .place = {33, 216, 64, 13}, .text = "组号："},
    {.name = "编辑代号2", .kind = EditBox, .place = {105, 215, 152, 15}},
    {.name = "标签6", .kind = Label, .place = {33, 243, 64, 15}, .text = "登录次数："},
    {.name = "人", .kind = EditBox, .place = {105, 243, 152, 15}},
    {.name = "标签10", .kind = Label, .place = {33, 268, 64, 13}, .text = "序号："},
    {.name = "编辑序号", .kind = EditBox, .place = {105, 265, 152, 15}},
    {.name = "标签8", .kind = Label, .place = {293, 97, 184, 16}, .text = "操作台："},
    {.name = "按钮添加", .kind = Button, .place = {298, 121, 100, 24}, .text = "添加并保存"},
    {.name = "按钮删除", .kind = Button, .place = {409, 121, 100, 24}, .text = "删除当前"},
    {.name = "按钮清空", .kind = Button, .place = {298, 153, 100, 24}, .text = "清空文本"},
    {.name = "按钮保存", .kind = Button, .place = {410, 153, 100, 24}, .text = "保存更改"},
    {.name = "按钮删除所有", .kind = Button, .place = {298, 185, 100, 24}, .text = "删除所有记录"},
    {.name = "按钮2", .kind = Button, .place = {409, 186, 100, 24}, .text = "退出"},
};

using namespace db::schema;

// 人 uses Integer because 登陆次数 is stored as an integer; 编辑代号2 carries the department as plain text.
const FieldBox kMemberFields[] = {
    {"编辑姓名", kMemberName, FieldKind::Text},
    {"编辑帐号", kMemberAccount, FieldKind::Text},
    {"编辑密码", kMemberPassword, FieldKind::Text},
    {"编辑权限", kMemberPermission, FieldKind::Text},
    {"编辑代号2", kMemberDepartment, FieldKind::Text},
    {"人", kMemberSignInCount, FieldKind::Integer},
    {"编辑级别", kMemberLevel, FieldKind::Text},
};

// A single confirmation before deleting the current member.
const Message kConfirmDeleteCurrent[] = {
    {"Do you want to delete this data ?and this data can`t be back.", "Mirt System"}};
// Two entries, against one for the current record, so a full wipe needs the user to agree twice.
const Message kConfirmDeleteAll[] = {
    {"Do you want to clean all data ?and these data can`t be back.", "Mirt System"},
    {"Please choose it more carefully,Because it is very dangerous!", "Please"}};

// translucentWhileLoading is false here, unlike the data sheets, and deleteCurrent's last value is
// true where the data sheets use false.
const EditorForm kMemberForm{
    .table = kMemberTable,
    .fields = kMemberFields,
    .translucentWhileLoading = false,
    .deleteCurrent = {kConfirmDeleteCurrent, {"Data was deleted", "Safe System"}, true},
    .deleteAll = {kConfirmDeleteAll, {"All data was cleaned", "Safe System"}, true},
    .deleteFailed = {"Nothing was deleted: the database refused the deletion.", "Safe System"},
    .saveRefused = {"The change was not saved: the database refused it. What you typed is still in the form.",
                    "Safe System"},
};

} // namespace

// The body is empty: layout, fields and messages all come from the namespace-level tables above.
MemberEditorWindow::MemberEditorWindow(app::WindowManager& windows) : RecordEditorWindow(windows, kName, kLayout, kMemberForm)
{
}

} // namespace editors
