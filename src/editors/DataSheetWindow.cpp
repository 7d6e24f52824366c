/*
 * Builds the data sheet editor from one control layout, one field mapping and two DataSheet
 * configurations that differ only in window name, title, table and whether the cursor closes with
 * the window. defineBoth registers a factory for each configuration with the WindowManager. The
 * constructor fills the heading labels and hooks the 详细 box's key presses into eventFilter.
 * created() then sets the notice's visibility from the signed-in member, and fillDefaults()
 * supplies the date and number a cleared form starts with.
 */
#include "editors/DataSheetWindow.h"

#include "app/TextConversions.h"
#include "app/WindowManager.h"
#include "console/AccessRules.h"
#include "db/Schema.h"
#include "platform/Gbk.h"

#include <QCheckBox>
#include <QDate>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>

namespace editors {

namespace {

using enum app::ControlKind;

// The names here are the keys that kSheetFields, the constructor and created() use to reach each
// control, so renaming a row means renaming it there too. 编辑序号 starts as "*" and 标签总记录 as "0".
const app::ControlRow kLayout[] = {
    {.name = "图片框1", .kind = PictureBox, .place = {8, 11, 48, 48}},
    {.name = "标签9", .kind = Label, .place = {64, 10, 404, 24}},
    {.name = "透明标签2", .kind = TransparentLabel, .place = {881, 8, 32, 24}, .text = "X"},
    {.name = "时钟1", .kind = Timer},
    {.name = "标签7", .kind = Label, .place = {63, 42, 64, 16}, .text = "总记录数："},
    {.name = "标签总记录", .kind = Label, .place = {122, 43, 88, 14}, .text = "0"},
    {.name = "按钮第一个", .kind = Button, .place = {224, 40, 32, 20}, .text = "<<"},
    {.name = "按钮上一个", .kind = Button, .place = {264, 40, 32, 20}, .text = "<"},
    {.name = "按钮下一个", .kind = Button, .place = {304, 40, 32, 20}, .text = ">"},
    {.name = "按钮最后一个", .kind = Button, .place = {344, 40, 32, 20}, .text = ">>"},
    {.name = "标签13", .kind = Label, .place = {8, 49, 904, 24}},
    {.name = "标签12", .kind = Label, .place = {16, 80, 392, 24}},
    {.name = "标签1", .kind = Label, .place = {24, 118, 80, 30}, .text = "当前序号："},
    {.name = "编辑序号", .kind = EditBox, .place = {104, 118, 300, 30}, .text = "*"},
    {.name = "标签2", .kind = Label, .place = {24, 168, 80, 30}, .text = "项目名称："},
    {.name = "编辑项目", .kind = EditBox, .place = {104, 167, 300, 30}},
    {.name = "标签3", .kind = Label, .place = {24, 217, 80, 30}, .text = "提出日期："},
    {.name = "编辑日期", .kind = EditBox, .place = {104, 216, 300, 30}},
    {.name = "标签4", .kind = Label, .place = {24, 266, 80, 30}, .text = "数据编号："},
    {.name = "编辑代号", .kind = EditBox, .place = {104, 266, 300, 30}},
    {.name = "标签5", .kind = Label, .place = {24, 313, 80, 30}, .text = "特殊编号："},
    {.name = "编辑代号2", .kind = EditBox, .place = {104, 314, 300, 30}},
    {.name = "标签6", .kind = Label, .place = {24, 362, 80, 30}, .text = "提出人："},
    {.name = "人", .kind = EditBox, .place = {104, 362, 300, 30}},
    {.name = "标签10", .kind = Label, .place = {24, 411, 80, 30}, .text = "分类："},
    {.name = "分类", .kind = EditBox, .place = {104, 411, 300, 30}},
    {.name = "选择确定", .kind = CheckBox, .place = {24, 467, 376, 24}, .text = "是否有效"},
    // Lies over the check box's own caption with the same text; labels draw no
    // background, so it stays hidden and the caption is not drawn twice.
    {.name = "标签15", .kind = Label, .place = {41, 467, 360, 24}, .text = "是否有效", .hidden = true},
    {.name = "标签11", .kind = Label, .place = {432, 80, 472, 24}},
    {.name = "详细", .kind = EditBox, .place = {432, 112, 473, 394}, .multiLine = true},
    {.name = "标签8", .kind = Label, .place = {16, 522, 51, 16}, .text = "操作台："},
    {.name = "按钮添加", .kind = Button, .place = {72, 521, 100, 20}, .text = "添加并保存"},
    {.name = "按钮保存", .kind = Button, .place = {176, 521, 100, 20}, .text = "保存更改"},
    {.name = "按钮清空", .kind = Button, .place = {280, 521, 100, 20}, .text = "清空文本"},
    {.name = "按钮删除所有", .kind = Button, .place = {384, 521, 100, 20}, .text = "删除所有记录"},
    {.name = "按钮删除", .kind = Button, .place = {487, 521, 100, 20}, .text = "删除当前"},
    {.name = "按钮2", .kind = Button, .place = {591, 521, 100, 20}, .text = "退出"},
    {.name = "标签14", .kind = Label, .place = {71, 519, 833, 24}, .text = "非管理员无权操作此项目！"},
};

using namespace db::schema;

// Pairs each edit box with its stored field and the kind of conversion used. The date box is
// DateText against a date-time field, 编辑代号2 is Number against a fractional field, and the check
// box is Checked against a yes/no field. 编辑序号 has no entry here.
const FieldBox kSheetFields[] = {
    {"编辑项目", kSheetItem, FieldKind::Text},
    {"编辑日期", kSheetDate, FieldKind::DateText},
    {"编辑代号", kSheetCode, FieldKind::Text},
    {"编辑代号2", kSheetDepartmentCode, FieldKind::Number},
    {"选择确定", kSheetConfirmed, FieldKind::Checked},
    {"人", kSheetProposer, FieldKind::Text},
    {"分类", kSheetCategory, FieldKind::Text},
    {"详细", kSheetDetails, FieldKind::Text},
};

// Confirmations are arrays; each data sheet asks once, while the member editor's delete-all list
// has two entries.
const Message kConfirmDeleteCurrent[] = {{"确认要删除此数据吗？", "请求确认"}};
const Message kConfirmDeleteAll[] = {{"确认要删除全部数据吗？", "请求确认"}};

// Both sheets get the same fields and messages, so the table name is the only thing that tells the
// two forms apart.
constexpr EditorForm sheetForm(const char* table)
{
    return {
        .table = table,
        .fields = kSheetFields,
        .translucentWhileLoading = true,
        .deleteCurrent = {kConfirmDeleteCurrent, {"当前数据已被删除！", "Safe System"}, false},
        .deleteAll = {kConfirmDeleteAll, {"所有数据已不可挽回的删除！", "Safe System"}, true},
        .deleteFailed = {"删除没有完成，没有任何数据被删除！", "Safe System"},
        .saveRefused = {"更改没有保存！数据库拒绝了这次保存，您输入的内容仍在表单中。", "Safe System"},
    };
}

// The rule under the navigation row, and the group headings, each above a rule.
const QString kRule(291, QLatin1Char('_'));
// Starts with CR LF, so a heading followed by this rule shows the rule on the line below the
// heading text.
const QString kHeadingRule = QStringLiteral("\r\n") + QString(106, QLatin1Char('_'));

// Named once because the constructor and eventFilter both look this box up.
const QString kDetailsBox = QStringLiteral("详细");
// Shared by the constructor, which aligns it, and created(), which shows or hides it.
const QString kNotice = QStringLiteral("标签14");

} // namespace

// true: closing() closes this window's cursor.
const DataSheet kNewDataSheet{"NewDataWindow", "Mirt Tessel - TaoLinShe 全新数据公布", sheetForm(kNewDataTable), true};
// false: closing() leaves the cursor as it is.
const DataSheet kReservedDataSheet{"ReservedDataWindow", "Mirt Tessel - TaoLinShe 保留数据读取",
                                   sheetForm(kReservedDataTable), false};

QString todayAsDateText()
{
    // The date is read once, so year, month and day all come from the same day even if midnight
    // passes during the call.
    const QDate today = QDate::currentDate();
    // Each part goes through integerToText as GBK bytes and is decoded back, with 年, 月 and 日
    // between the parts.
    return platform::fromGbk(app::integerToText(today.year())) + QStringLiteral("年") +
           platform::fromGbk(app::integerToText(today.month())) + QStringLiteral("月") +
           platform::fromGbk(app::integerToText(today.day())) + QStringLiteral("日");
}

// sheet_ keeps a reference, so the DataSheet must outlive the window; defineBoth only ever passes
// the two namespace-level sheets.
DataSheetWindow::DataSheetWindow(app::WindowManager& windows, const DataSheet& sheet)
    : RecordEditorWindow(windows, sheet.windowName, kLayout, sheet.form), sheet_(sheet)
{
    // The title literal is UTF-8, so it is decoded with fromUtf8 rather than fromGbk.
    setText(QStringLiteral("标签9"), QString::fromUtf8(sheet.title));
    setText(QStringLiteral("标签13"), kRule);
    setText(QStringLiteral("标签12"), QStringLiteral("基本信息") + kHeadingRule);
    setText(QStringLiteral("标签11"), QStringLiteral("更多信息（已修复全选Bug）") + kHeadingRule);
    // With the filter in place, eventFilter sees each key press before the box does; if the box is
    // absent, no filter is installed.
    if (auto* details = control<QPlainTextEdit>(kDetailsBox))
        details->installEventFilter(this);
    // The check box covers its twin label 标签15, so the text shows once.
    if (auto* confirmed = control<QCheckBox>(QStringLiteral("选择确定")))
        confirmed->setAutoFillBackground(true);
    // The notice shares the button row: it reads from the right end, clear of the
    // buttons, which stay on top and work for everybody.
    if (auto* notice = control<QLabel>(kNotice))
        notice->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

void DataSheetWindow::defineBoth(app::WindowManager& windows)
{
    // Each lambda captures a pointer to a static sheet, so each later call builds a fresh window
    // with the same configuration.
    for (const DataSheet* sheet : {&kNewDataSheet, &kReservedDataSheet})
        windows.define(QString::fromUtf8(sheet->windowName),
                       [sheet](app::WindowManager& w) { return new DataSheetWindow(w, *sheet); });
}

void DataSheetWindow::created()
{
    // The base runs first, so the notice's visibility set next is the value that remains.
    RecordEditorWindow::created();
    // Shown to everyone who is not an administrator, hidden from administrators.
    control(kNotice)->setVisible(!console::isAdministrator(state().currentMember));
}

void DataSheetWindow::closing()
{
    // Only kNewDataSheet sets this flag.
    if (sheet_.closesCursorOnClose)
        records().close();
}

void DataSheetWindow::fillDefaults()
{
    // "0" fills the Number box so the cleared form holds a valid number.
    setText(QStringLiteral("编辑代号2"), QStringLiteral("0"));
    setText(QStringLiteral("编辑日期"), todayAsDateText());
}

// Ctrl+A with no other modifier selects the whole text; every other key is the box's.
bool DataSheetWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Masking out KeypadModifier keeps a keypad flag from blocking the match. Ctrl+Shift+A
        // still carries Shift, so it does not equal ControlModifier and goes on to the box.
        if (key->key() == Qt::Key_A && (key->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier) {
            control<QPlainTextEdit>(kDetailsBox)->selectAll();
            // Consumed, so the box does not also handle the key.
            return true;
        }
    }
    // All other events take the base's path.
    return RecordEditorWindow::eventFilter(watched, event);
}

} // namespace editors
