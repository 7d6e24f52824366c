/*
 * Binds the form's buttons to cursor moves and writes, then, once the window is created, opens the
 * database and shows the first row. Every display goes through showRow, which refreshes the total,
 * empties every box and fills them again from the cursor's row according to each field's kind.
 * writeForm makes the reverse trip before adding and saving. Deletions pass through confirmed, the
 * cursor's delete and finishDelete, in that order.
 */
#include "editors/RecordEditorWindow.h"

#include "app/ProcessState.h"
#include "app/TextConversions.h"
#include "app/WindowManager.h"
#include "db/Schema.h"
#include "platform/Desktop.h"
#include "platform/FileStore.h"
#include "platform/Gbk.h"

#include <QCheckBox>
#include <QLabel>

namespace editors {

namespace {

const QString kRowNumberBox = QStringLiteral("编辑序号");
const QString kTotalLabel = QStringLiteral("标签总记录");

// numberToText gives GBK bytes, which are turned into a QString here, the same path the other
// conversions take in showRow.
QString fromNumber(double number) { return platform::fromGbk(app::numberToText(number)); }

void warn(const Message& message)
{
    // Every message of this window is shown as a warning box, including the text shown once a
    // deletion has succeeded.
    platform::messageBox(platform::BoxKind::Warning, QString::fromUtf8(message.text), QString::fromUtf8(message.title));
}

} // namespace

RecordEditorWindow::RecordEditorWindow(app::WindowManager& windows, const char* name,
                                       std::span<const app::ControlRow> layout, const EditorForm& form)
    : Window(windows, name, layout), form_(form)
{
    onClick("按钮第一个", &RecordEditorWindow::showFirst);
    onClick("按钮上一个", &RecordEditorWindow::showPrevious);
    onClick("按钮下一个", &RecordEditorWindow::showNext);
    onClick("按钮最后一个", &RecordEditorWindow::showLast);
    onClick("按钮添加", &RecordEditorWindow::addRow);
    onClick("按钮保存", &RecordEditorWindow::saveRow);
    onClick("按钮清空", &RecordEditorWindow::clearForm);
    onClick("按钮删除所有", &RecordEditorWindow::deleteAll);
    onClick("按钮删除", &RecordEditorWindow::deleteCurrent);
    // The button and a press on the transparent label both close the window through the same
    // request.
    onClick("按钮2", &RecordEditorWindow::quit);
    onPress("透明标签2", &RecordEditorWindow::quit);
    // The total starts where its caption's box ends: it lies above the caption, without a
    // background, so neither hides the other's text.
    if (auto* total = control<QLabel>(kTotalLabel)) {
        total->setAutoFillBackground(false);
        total->raise();
    }
}

// A file that does not open leaves the cursor closed: the total shows -1 and no button
// changes anything.
void RecordEditorWindow::created()
{
    // The file name is joined to the run directory with a backslash, so the path takes the Windows
    // form.
    const QString path = platform::runDirectoryFile(state().runDirectory,
                                                   QStringLiteral("\\") + QString::fromUtf8(db::schema::kDatabaseFileName));
    connection_.openAccess(path, QString::fromStdString(state().settings.databasePassword));
    // The cursor is bound before it is opened below, so it reads through this connection.
    records_.bindConnection(connection_);
    if (form_.translucentWhileLoading)
        setAlpha(200);
    records_.open(form_.table, db::RecordSet::TableName);
    // Row 1 is asked for even in an empty table; the failed move then leaves every box empty.
    showRow(1);
}

void RecordEditorWindow::emptyBoxes()
{
    // The row number box is emptied too, so a form with no row on show has no number.
    setText(kRowNumberBox, {});
    for (const FieldBox& each : form_.fields) {
        // Check boxes have no text, so they are unchecked instead.
        if (each.kind == FieldKind::Checked)
            control<QCheckBox>(QString::fromUtf8(each.box))->setChecked(false);
        else
            setText(QString::fromUtf8(each.box), {});
    }
}

void RecordEditorWindow::showRow(int n)
{
    // The total is written before the move, so it is refreshed on every display, even one whose
    // move fails, and it follows adds and deletions.
    setText(kTotalLabel, fromNumber(records_.recordCount()));
    emptyBoxes();
    // With n = 3 the cursor moves to index 2, and the row number box then shows position() + 1 =
    // 3. With n = -1 no move is made and the current row is read. A failed move returns with every
    // box empty.
    if (n > 0 && !records_.moveTo(n - 1))
        return;
    setText(kRowNumberBox, fromNumber(records_.position() + 1));
    for (const FieldBox& each : form_.fields) {
        const QString box = QString::fromUtf8(each.box);
        switch (each.kind) {
        case FieldKind::Text: {
            std::string text;
            // The read's result is not checked, so a read that leaves its variable untouched shows
            // the empty or zero start value.
            records_.readText(each.field, text);
            setText(box, platform::fromGbk(text));
            break;
        }
        case FieldKind::DateText: {
            double dateTime = 0.0;
            records_.readDateTime(each.field, dateTime);
            setText(box, platform::fromGbk(app::dateTimeToText(dateTime)));
            break;
        }
        case FieldKind::Number: {
            double number = 0.0;
            records_.readNumber(each.field, number);
            setText(box, fromNumber(number));
            break;
        }
        case FieldKind::Integer: {
            int32_t integer = 0;
            records_.readInteger(each.field, integer);
            setText(box, platform::fromGbk(app::integerToText(integer)));
            break;
        }
        case FieldKind::Checked: {
            bool checked = false;
            records_.readBoolean(each.field, checked);
            control<QCheckBox>(box)->setChecked(checked);
            break;
        }
        }
    }
}

// Each write stands alone: one the field refuses leaves the others in place.
void RecordEditorWindow::writeForm()
{
    for (const FieldBox& each : form_.fields) {
        const QString box = QString::fromUtf8(each.box);
        // Every box's text is converted to GBK first, even for check boxes, which then use
        // isChecked instead.
        const std::string typed = platform::toGbk(text(box));
        switch (each.kind) {
        case FieldKind::Text:
            records_.writeText(each.field, typed);
            break;
        case FieldKind::DateText:
            records_.writeDateTime(each.field, app::textToDateTime(typed));
            break;
        case FieldKind::Number:
            records_.writeNumber(each.field, app::textToNumber(typed));
            break;
        case FieldKind::Integer:
            records_.writeInteger(each.field, app::textToInteger(typed));
            break;
        case FieldKind::Checked:
            records_.writeBoolean(each.field, control<QCheckBox>(box)->isChecked());
            break;
        }
    }
}

void RecordEditorWindow::showFirst() { showRow(1); }

// On the first row "<" keeps it on show.
void RecordEditorWindow::showPrevious()
{
    records_.movePrevious();
    if (records_.isBeforeFirst())
        records_.moveFirst();
    showRow(-1);
}

void RecordEditorWindow::showNext()
{
    records_.moveNext();
    // Past the last row the cursor is brought back, so ">" on the last row shows it again.
    if (records_.isAfterLast())
        records_.moveLast();
    showRow(-1);
}

void RecordEditorWindow::showLast()
{
    records_.moveLast();
    showRow(-1);
}

// A refused row is dropped by the cursor; the form keeps what was typed, and the member
// is told, so nothing seems saved that was not.
void RecordEditorWindow::addRow()
{
    records_.addNew();
    // The form's values go into the new row before update. On refusal no showRow follows, so the
    // boxes still hold what was typed.
    writeForm();
    if (!records_.update()) {
        warn(form_.saveRefused);
        return;
    }
    // With 5 rows after the update, showRow(5) moves to index 4 and shows row 5.
    showRow(records_.recordCount());
}

void RecordEditorWindow::saveRow()
{
    // The form is written into the row the cursor stands on, and the form is not reloaded whether
    // or not update succeeds.
    writeForm();
    if (!records_.update())
        warn(form_.saveRefused);
}

void RecordEditorWindow::clearForm()
{
    emptyBoxes();
    // Defaults are written after the boxes are emptied; the other order would wipe them.
    fillDefaults();
}

bool RecordEditorWindow::confirmed(const DeleteSteps& steps)
{
    // An empty list of confirmations returns true at once, so that deletion runs without asking.
    // The first answer other than OK stops the loop, and later boxes are not shown.
    for (const Message& question : steps.confirmations) {
        if (platform::messageBox(platform::BoxKind::Confirmation, QString::fromUtf8(question.text),
                                 QString::fromUtf8(question.title)) != platform::kBoxOk)
            return false;
    }
    return true;
}

// The rows are gone before the member is told so; a deletion that failed says that
// nothing was deleted, opens no SuccessWindow and leaves the form as it was.
void RecordEditorWindow::finishDelete(bool deleted, const DeleteSteps& steps)
{
    if (!deleted) {
        warn(form_.deleteFailed);
        return;
    }
    warn(steps.done);
    if (steps.opensSuccessWindow)
        windows().openModal(QStringLiteral("SuccessWindow"));
    // After either deletion the first row is shown again; when no row is left, the boxes stay
    // empty.
    showRow(1);
}

void RecordEditorWindow::deleteCurrent()
{
    if (!confirmed(form_.deleteCurrent))
        return;
    finishDelete(records_.deleteRecords(db::RecordSet::CurrentRecord), form_.deleteCurrent);
}

void RecordEditorWindow::deleteAll()
{
    if (!confirmed(form_.deleteAll))
        return;
    const bool deleted = records_.deleteRecords(db::RecordSet::AllRecords);
    finishDelete(deleted, form_.deleteAll);
    // This runs after the showRow(1) inside finishDelete, so the defaults land in the emptied form
    // rather than being cleared by it. A failed deletion skips it.
    if (deleted)
        fillDefaults();
}

} // namespace editors
