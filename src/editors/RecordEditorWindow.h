#pragma once
// What the three record editors share: a form that shows one row of one table of
// data.mdb at a time, the four navigation buttons, the total and the row number, adding
// and saving the form, clearing it, deleting the current row or every row, and closing.
//
// Each editor owns its connection (主连接) and cursor (信息表) for its whole life; they are
// opened on data.mdb of the run directory with the database password of client.ini when
// the window is created. The form is the only edit buffer: moving away drops unsaved
// typing. The concrete editors give their layout and an EditorForm (the table, which box
// shows which field, the texts of the delete and failure boxes); every control named
// here exists in each of their layouts.
#include "app/Window.h"
#include "db/DBConnection.h"
#include "db/RecordSet.h"

#include <span>

namespace editors {

// How a box shows its field and how the box's text is saved.
enum class FieldKind {
    Text,     // text both ways; an empty box stores NULL
    DateText, // date text (dateTimeToText) / textToDateTime
    Number,   // numberToText / textToNumber
    Integer,  // integerToText / textToInteger
    Checked,  // check box: checked when true / the checked state
};

struct FieldBox {
    const char* box;        // control name
    const char16_t* field;  // stored field name (db/Schema.h)
    FieldKind kind;
};

struct Message {
    const char* text;
    const char* title;
};

// One of the two delete buttons: its confirmations (OK on each goes on), the warning
// shown once the rows are gone, and whether SuccessWindow follows it.
struct DeleteSteps {
    std::span<const Message> confirmations;
    Message done;
    bool opensSuccessWindow;
};

struct EditorForm {
    const char* table;
    std::span<const FieldBox> fields;
    bool translucentWhileLoading; // alpha 200 while the first row loads
    DeleteSteps deleteCurrent;
    DeleteSteps deleteAll;
    Message deleteFailed; // warning: nothing was deleted
    Message saveRefused;  // warning: the change was not saved, the form keeps it
};

class RecordEditorWindow : public app::Window {
    Q_OBJECT
public:
    RecordEditorWindow(app::WindowManager& windows, const char* name, std::span<const app::ControlRow> layout,
                       const EditorForm& form);

protected:
    void created() override;
    // The values a cleared form starts with; called after the boxes were emptied by
    // "清空文本", and after "删除所有记录" has shown the empty table.
    virtual void fillDefaults() {}

    db::RecordSet& records() { return records_; }

private:
    // n > 0: row n counted from 1; -1: the row the cursor stands on.
    void showRow(int n);
    void emptyBoxes();
    void writeForm();
    bool confirmed(const DeleteSteps& steps);
    void finishDelete(bool deleted, const DeleteSteps& steps);

    void showFirst();
    void showPrevious();
    void showNext();
    void showLast();
    void addRow();
    void saveRow();
    void clearForm();
    void deleteCurrent();
    void deleteAll();
    void quit() { requestClose(); }

    const EditorForm& form_;
    db::DBConnection connection_; // 主连接
    db::RecordSet records_;       // 信息表
};

} // namespace editors
