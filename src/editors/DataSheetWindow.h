#pragma once
// The data sheet editor, in two configurations of one class: NewDataWindow edits the
// table ansa, ReservedDataWindow the table ansb. Opened non-modal from the group B
// console, which decides who may open it; inside, every button works for everybody and
// members who are not administrators see the notice 标签14.
//
// Beyond the shared editor: alpha 200 while the first row loads, Ctrl+A (Ctrl alone) in
// 详细 selects all of it, a cleared form starts with today's date and 0, and
// NewDataWindow closes its cursor as it goes.
#include "editors/RecordEditorWindow.h"

namespace editors {

struct DataSheet {
    const char* windowName;
    const char* title;
    EditorForm form;
    bool closesCursorOnClose;
};

extern const DataSheet kNewDataSheet;
extern const DataSheet kReservedDataSheet;

class DataSheetWindow : public RecordEditorWindow {
    Q_OBJECT
public:
    DataSheetWindow(app::WindowManager& windows, const DataSheet& sheet);

    // Defines NewDataWindow and ReservedDataWindow.
    static void defineBoth(app::WindowManager& windows);

protected:
    void created() override;
    void closing() override;
    void fillDefaults() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const DataSheet& sheet_;
};

// Today's local date as the editor writes it: 2018年8月10日.
QString todayAsDateText();

} // namespace editors
