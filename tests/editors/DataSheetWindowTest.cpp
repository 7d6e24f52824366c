// The data sheet editor (NewDataWindow on ansa, ReservedDataWindow on ansb) over a real
// data.mdb made by the engine, read back with taolin-db and mdb-export.
#include "EditorTesting.h"

#include "editors/DataSheetWindow.h"
#include "jet/Text.h"
#include "support/SortOrderEdit.h"

#include <QCheckBox>
#include <QDate>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

using namespace editortest;

namespace {

// The CSV column order of the sheet tables. The check box column 确定 comes fifth here but last in
// form(), and 部门代号 is the number shown in 编辑代号2.
const std::string kSheetHeader = "项目,提出日期,数字代号,部门代号,确定,提出人,分类,详细\n";
// Five rows covering the cases the navigation test walks through. Row one has a two-line detail.
// Row two has a NULL date, a repeating third and a NULL detail. Row three has a NULL number, a
// time of day and empty texts "" that are not NULL.
const std::string kFiveRows = "\"第一项\",2018-08-10 00:00:00,\"A-1\",12.5,1,\"李安\",\"出版\",\"第一行\n第二行\"\n"
                              "\"第二项\",,\"B-2\",0.3333333333333333,0,\"王博\",\"活动\",\n"
                              "\"第三项\",2018-08-10 15:32:47,\"C-3\",,1,\"\",\"\",\"\"\n"
                              "\"第四项\",2019-01-02 00:00:00,\"D-4\",4,0,\"赵可\",\"其他\",\"四\"\n"
                              "\"第五项\",2019-01-03 00:00:00,\"E-5\",5,1,\"陈林\",\"其他\",\"五\"\n";

// Window names as the manager defines them; kNew + "2" names the second NewDataWindow.
const QString kNew = QStringLiteral("NewDataWindow");
const QString kReserved = QStringLiteral("ReservedDataWindow");

// The boxes of the form, in a fixed order, with the check box as "yes"/"no".
QStringList form(const app::Window& window)
{
    QStringList boxes;
    // The order every expected QStringList below uses: row number, item, date, code, number,
    // person, category, details.
    for (const char* box : {"编辑序号", "编辑项目", "编辑日期", "编辑代号", "编辑代号2", "人", "分类", "详细"})
        boxes << window.text(QString::fromUtf8(box));
    // The check box has no text, so it is turned into "yes"/"no" and appended last.
    boxes << (window.control<QCheckBox>(QStringLiteral("选择确定"))->isChecked() ? "yes" : "no");
    return boxes;
}

// The date text the editor shows for today, taken from the editor's own formatting so the expected
// lists need no date format of their own.
QString today() { return editors::todayAsDateText(); }

} // namespace

// Each private slot is one test, run between init() and cleanup(). windows, desktop, database and
// state are used as EditorTestBase provides them.
class DataSheetWindowTest : public EditorTestBase {
    Q_OBJECT

    void defineWindows() override
    {
        editors::DataSheetWindow::defineBoth(*windows);
        // A second NewDataWindow on the same file (the manager keeps one per name).
        windows->define(kNew + "2",
                        [](app::WindowManager& w) { return new editors::DataSheetWindow(w, editors::kNewDataSheet); });
    }

    // Values that exercise the editor's parsing: a Chinese date on a leap day with hours and
    // minutes, a full-width digit in the number, and a CRLF line break in the details.
    void fillForm(app::Window& sheet)
    {
        sheet.setText(QStringLiteral("编辑项目"), QStringLiteral("新项目"));
        sheet.setText(QStringLiteral("编辑日期"), QStringLiteral("2020年2月29日8时5分"));
        sheet.setText(QStringLiteral("编辑代号"), QStringLiteral("N-9"));
        sheet.setText(QStringLiteral("编辑代号2"), QStringLiteral("７.25"));
        sheet.control<QCheckBox>(QStringLiteral("选择确定"))->setChecked(true);
        sheet.setText(QStringLiteral("人"), QStringLiteral("王博"));
        sheet.setText(QStringLiteral("分类"), QStringLiteral("活动"));
        sheet.setText(QStringLiteral("详细"), QStringLiteral("一\r\n二"));
    }

private slots:
    // prepare() and tearDown() around each test give every test a fresh run directory and window
    // set.
    void init() { prepare(); }
    void cleanup() { tearDown(); }

    void opensOnTheFirstRowAndMovesWithinTheEnds()
    {
        // The rows go into ansa, the table NewDataWindow edits.
        QVERIFY(importSheet("ansa", kSheetHeader + kFiveRows));
        app::Window* sheet = open(kNew);
        QCOMPARE(sheet->text(QStringLiteral("标签9")), QStringLiteral("Mirt Tessel - TaoLinShe 全新数据公布"));
        QCOMPARE(sheet->text(QStringLiteral("标签总记录")), QStringLiteral("5"));
        QCOMPARE(form(*sheet), (QStringList{"1", "第一项", "2018年8月10日", "A-1", "12.5", "李安", "出版",
                                            "第一行\r\n第二行", "yes"}));
        // Alpha 200 while the first row loads, then the fade-in.
        QCOMPARE(sheet->alphaHistory().mid(0, 2), (QList<int>{200, 10}));

        click(*sheet, "按钮上一个"); // on the first row "<" keeps it
        QCOMPARE(form(*sheet)[0], QStringLiteral("1"));
        click(*sheet, "按钮下一个"); // NULL date, one third
        // A NULL date shows as 1899年12月30日. One third shows with thirteen decimals where the file
        // holds sixteen.
        QCOMPARE(form(*sheet), (QStringList{"2", "第二项", "1899年12月30日", "B-2", "0.3333333333333", "王博",
                                            "活动", "", "no"}));
        click(*sheet, "按钮下一个"); // NULL number, time of day
        // A NULL number shows as 0, and a time of day adds hours, minutes and seconds to the date
        // text. Empty texts "" show as empty boxes, just as NULL does.
        QCOMPARE(form(*sheet), (QStringList{"3", "第三项", "2018年8月10日15时32分47秒", "C-3", "0", "", "", "",
                                            "yes"}));
        click(*sheet, "按钮最后一个");
        QCOMPARE(form(*sheet)[0], QStringLiteral("5"));
        click(*sheet, "按钮下一个"); // on the last row ">" keeps it
        QCOMPARE(form(*sheet)[1], QStringLiteral("第五项"));
        click(*sheet, "按钮第一个");
        QCOMPARE(form(*sheet)[1], QStringLiteral("第一项"));
    }

    void emptyTable()
    {
        app::Window* sheet = open(kReserved); // ansb is empty
        QCOMPARE(sheet->text(QStringLiteral("标签9")), QStringLiteral("Mirt Tessel - TaoLinShe 保留数据读取"));
        // Before any move, an empty table shows empty boxes and an unticked check. 按钮第一个 keeps it
        // that way.
        const QStringList empty{"", "", "", "", "", "", "", "", "no"};
        QCOMPARE(sheet->text(QStringLiteral("标签总记录")), QStringLiteral("0"));
        QCOMPARE(form(*sheet), empty);
        click(*sheet, "按钮第一个");
        QCOMPARE(form(*sheet), empty);
        // Off every record: the failure values, and the cursor's off-record position + 1.
        for (const char* button : {"按钮上一个", "按钮下一个", "按钮最后一个"}) {
            click(*sheet, button);
            const QStringList shown = form(*sheet);
            // Only the sign is checked, since the exact off-record position is not fixed here.
            QVERIFY2(shown[0].toInt() < 0, button);
            // Off a record the boxes show the failure date and 0 for the number, unlike the empty
            // boxes shown before any move.
            QCOMPARE(shown.mid(1), (QStringList{"", "1899年12月30日", "", "0", "", "", "", "no"}));
        }
        // Moving off an empty table shows no message box.
        QVERIFY(desktop->boxes.isEmpty());
    }

    void addOnAnEmptyTableStoresAndShowsTheRow()
    {
        app::Window* sheet = open(kReserved);
        fillForm(*sheet);
        click(*sheet, "按钮添加");
        QVERIFY(desktop->boxes.isEmpty());
        QCOMPARE(sheet->text(QStringLiteral("标签总记录")), QStringLiteral("1"));
        // The new row becomes row 1. The number box now shows 7.25, not the typed ７.25, and the
        // date keeps only hours and minutes.
        QCOMPARE(form(*sheet), (QStringList{"1", "新项目", "2020年2月29日8时5分", "N-9", "7.25", "王博", "活动",
                                            "一\r\n二", "yes"}));
        // One line with no header. The date gains seconds (08:05:00), the check box is stored as
        // 1, and the CRLF stays inside the quoted details.
        QCOMPARE(dataRows("ansb"),
                 QStringList{"\"新项目\",2020-02-29 08:05:00,\"N-9\",7.25,1,\"王博\",\"活动\",\"一\r\n二\""});
        // mdb-export reads the file independently of the engine, so the stored row is confirmed by
        // a second reader.
        const QString mdbTools = QString::fromStdString(database->exportedByMdbTools("ansb"));
        QVERIFY2(mdbTools.contains(QStringLiteral("\"新项目\"")) && mdbTools.contains(QStringLiteral("7.25")),
                 qPrintable(mdbTools));
    }

    // Today at midnight, 0, no, and NULL in every text field.
    void clearThenAddStoresTheDefaults()
    {
        QVERIFY(importSheet("ansa", kSheetHeader + kFiveRows));
        app::Window* sheet = open(kNew);
        click(*sheet, "按钮清空");
        // Clearing empties the row number and texts but fills in today's date, 0 in the number box
        // and an unticked check.
        QCOMPARE(form(*sheet), (QStringList{"", "", today(), "", "0", "", "", "", "no"}));
        click(*sheet, "按钮添加");
        // The added row is number 6, after the five imported ones.
        QCOMPARE(form(*sheet), (QStringList{"6", "", today(), "", "0", "", "", "", "no"}));
        const QString midnight = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")) + " 00:00:00";
        // Empty unquoted cells are NULL, so every text column is NULL. The date is today at
        // 00:00:00, and the number and check are both 0.
        QCOMPARE(dataRows("ansa").last(), QStringLiteral(",%1,,0,0,,,").arg(midnight));
        // mdb-export: no text in any text column, 0 and false.
        const QStringList mdbTools = QString::fromStdString(database->exportedByMdbTools("ansa"))
                                         .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        // Only the ends of the line are checked: an empty first cell and ",0,0,,," at the end.
        QVERIFY2(mdbTools.last().startsWith(QLatin1Char(',')) && mdbTools.last().endsWith(QStringLiteral(",0,0,,,")),
                 qPrintable(mdbTools.last()));
    }

    void saveWithAnEmptyOrUnreadableDateStoresTheFirstDay()
    {
        QVERIFY(importSheet("ansa", kSheetHeader + kFiveRows));
        app::Window* sheet = open(kNew);
        // An empty date and the unreadable number "abc" are saved over row one.
        sheet->setText(QStringLiteral("编辑日期"), QString());
        sheet->setText(QStringLiteral("编辑代号2"), QStringLiteral("abc"));
        click(*sheet, "按钮保存");
        QVERIFY(desktop->boxes.isEmpty());
        QCOMPARE(sheet->text(QStringLiteral("编辑日期")), QString()); // the form is not shown again
        // The empty date is stored as 0100-01-01 and "abc" as 0; the item and code keep their
        // values.
        QVERIFY(dataRows("ansa")[0].startsWith(QStringLiteral("\"第一项\",0100-01-01 00:00:00,\"A-1\",0,1,")));
        click(*sheet, "按钮下一个");
        // Moving away and back reloads row one from the cursor, which shows what was actually
        // stored.
        click(*sheet, "按钮上一个");
        QCOMPARE(sheet->text(QStringLiteral("编辑日期")), QStringLiteral("100年1月1日"));
        QCOMPARE(sheet->text(QStringLiteral("编辑代号2")), QStringLiteral("0"));
    }

    // A refused save tells so; the typed values stay and the file is unchanged.
    void refusedSaves_data()
    {
        // changedElsewhere picks the conflict case; the other two rows use an overlong code.
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("changedElsewhere");
        QTest::newRow("save, text too long") << "按钮保存" << false;
        QTest::newRow("add, text too long") << "按钮添加" << false;
        QTest::newRow("save, row changed in another cursor") << "按钮保存" << true;
    }
    void refusedSaves()
    {
        QFETCH(QString, button);
        QFETCH(bool, changedElsewhere);
        QVERIFY(importSheet("ansa", kSheetHeader + kFiveRows));
        app::Window* sheet = open(kNew);
        // A second editor on the same file changes the first row meanwhile.
        if (changedElsewhere) {
            app::Window* other = open(kNew + "2");
            other->setText(QStringLiteral("人"), QStringLiteral("别人"));
            click(*other, "按钮保存");
            QVERIFY(desktop->boxes.isEmpty());
        }
        // Taken after the other editor's save, so the comparison covers only the refused action.
        const QByteArray before = fileBytes();
        // A code of 51 characters is too long for the column. A-2 is short, so in the conflict
        // case only the other cursor's change makes the save fail.
        const QString code = changedElsewhere ? QStringLiteral("A-2") : QString(51, QLatin1Char('x'));
        sheet->setText(QStringLiteral("编辑代号"), code);
        click(*sheet, button.toUtf8().constData());
        // Exactly one box: the warning, and nothing after it.
        QCOMPARE(desktop->boxes.size(), 1);
        QCOMPARE(desktop->boxes[0].kind, platform::BoxKind::Warning);
        QCOMPARE(desktop->boxes[0].text,
                 QStringLiteral("更改没有保存！数据库拒绝了这次保存，您输入的内容仍在表单中。"));
        QCOMPARE(sheet->text(QStringLiteral("编辑代号")), code);
        QCOMPARE(sheet->text(QStringLiteral("编辑项目")), QStringLiteral("第一项"));
        QCOMPARE(sheet->text(QStringLiteral("标签总记录")), QStringLiteral("5"));
        // Unchanged bytes also show that a refused add left no row behind.
        QCOMPARE(fileBytes(), before);
    }

    // An index on 项目: in the General sort order Chinese items save and go; in another
    // (the LCID of the column edited in the file, as a database made on a Chinese Windows
    // has it) every save and deletion is refused with the usual warnings and the file stays
    // as it was.
    void indexedItems_data()
    {
        QTest::addColumn<uint>("lcid");
        // Each row gives the sort order written into the 项目 column, named as in the row label.
        QTest::newRow("General") << 0x0409u;
        QTest::newRow("Chinese Pronunciation") << 0x0804u;
        QTest::newRow("Chinese Stroke Count") << 0x20804u;
    }
    void indexedItems()
    {
        QFETCH(uint, lcid);
        // Rebuilds data.mdb with an empty MirtUser and an index on 项目, so it must come before the
        // import into ansa.
        QVERIFY(database->create("", "CREATE INDEX 按项目 ON ansa (项目);"));
        QVERIFY(importSheet("ansa", kSheetHeader + kFiveRows));
        // Edits the column's sort order directly in the file with the test password. It returns an
        // empty string on success, otherwise the error text shown by QVERIFY2.
        const std::string edited = testsupport::setColumnSortOrder(database->databasePath(), u"ansa", u"项目", lcid,
                                                                   jet::fromUtf8(signintest::SignInRunDirectory::kPassword));
        QVERIFY2(edited.empty(), edited.c_str());
        const bool general = lcid == 0x0409u;
        // Taken after the edit, so only the editor's actions are compared.
        const QByteArray before = fileBytes();

        app::Window* sheet = open(kNew);
        sheet->setText(QStringLiteral("编辑项目"), QStringLiteral("会员活动"));
        click(*sheet, "按钮保存");
        // Save, add, delete and delete all run in turn on the same sheet.
        click(*sheet, "按钮添加");
        click(*sheet, "按钮删除");
        click(*sheet, "按钮删除所有");
        if (general) {
            // In the General order the saves show no box, and both deletions are confirmed and
            // reported done, leaving 0 rows.
            QCOMPARE(boxTexts(), (QStringList{"确认要删除此数据吗？", "当前数据已被删除！", "确认要删除全部数据吗？",
                                              "所有数据已不可挽回的删除！"}));
            QCOMPARE(sheet->text(QStringLiteral("标签总记录")), QStringLiteral("0"));
            return;
        }
        const QString refused = QStringLiteral("更改没有保存！数据库拒绝了这次保存，您输入的内容仍在表单中。");
        const QString notDeleted = QStringLiteral("删除没有完成，没有任何数据被删除！");
        // In the other orders each save gives the refusal warning, and each deletion is confirmed
        // and then reported as not done.
        QCOMPARE(boxTexts(), (QStringList{refused, refused, "确认要删除此数据吗？", notDeleted, "确认要删除全部数据吗？",
                                          notDeleted}));
        QCOMPARE(desktop->boxes[0].kind, platform::BoxKind::Warning);
        // The typed item stays in the form after the refusals.
        QCOMPARE(sheet->text(QStringLiteral("编辑项目")), QStringLiteral("会员活动"));
        QCOMPARE(sheet->text(QStringLiteral("标签总记录")), QStringLiteral("5"));
        QCOMPARE(fileBytes(), before);
        QCOMPARE(dataRows("ansa").size(), 5);
    }

    // The warning comes once the row is gone; then row 1 is shown.
    void deleteTheLastOfFiveShowsRowOne()
    {
        QVERIFY(importSheet("ansa", kSheetHeader + kFiveRows));
        app::Window* sheet = open(kNew);
        click(*sheet, "按钮最后一个");
        QStringList rowsWhileWarned;
        // The hook runs while each box is up, so it captures the file as it is when the warning
        // appears. This shows the row is gone before the warning is dismissed.
        desktop->whileBoxShown = [&](const taolin_test::ScriptedDesktop::Box& box) {
            if (box.kind == platform::BoxKind::Warning)
                rowsWhileWarned = dataRows("ansa");
        };
        click(*sheet, "按钮删除");
        QCOMPARE(boxTexts(), (QStringList{"确认要删除此数据吗？", "当前数据已被删除！"}));
        // The confirmation and the warning have different titles.
        QCOMPARE(desktop->boxes[0].title, QStringLiteral("请求确认"));
        QCOMPARE(desktop->boxes[1].title, QStringLiteral("Safe System"));
        QCOMPARE(rowsWhileWarned.size(), 4);
        QVERIFY(!rowsWhileWarned.join("").contains(QStringLiteral("第五项")));
        QCOMPARE(sheet->text(QStringLiteral("标签总记录")), QStringLiteral("4"));
        QCOMPARE(form(*sheet)[1], QStringLiteral("第一项"));
        // A single deletion opens no success window.
        QCOMPARE(openedSuccessWindows, 0);
    }

    void deleteAllEmptiesTheTableThenFillsTheDefaults()
    {
        QVERIFY(importSheet("ansa", kSheetHeader + kFiveRows));
        app::Window* sheet = open(kNew);
        int rowsWhileWarned = -1;
        desktop->whileBoxShown = [&](const taolin_test::ScriptedDesktop::Box& box) {
            if (box.kind == platform::BoxKind::Warning)
                rowsWhileWarned = dataRows("ansa").size();
        };
        click(*sheet, "按钮删除所有");
        QCOMPARE(boxTexts(), (QStringList{"确认要删除全部数据吗？", "所有数据已不可挽回的删除！"}));
        // The table was already empty while the warning was shown.
        QCOMPARE(rowsWhileWarned, 0);
        // Deleting all rows opens exactly one success window.
        QCOMPARE(openedSuccessWindows, 1);
        QCOMPARE(sheet->text(QStringLiteral("标签总记录")), QStringLiteral("0"));
        // After deleting all rows the form shows the same defaults as after clearing.
        QCOMPARE(form(*sheet), (QStringList{"", "", today(), "", "0", "", "", "", "no"}));
        QVERIFY(database->exportedByMdbTools("ansa").find("第一项") == std::string::npos);
    }

    void cancelInEitherConfirmationChangesNothing()
    {
        QVERIFY(importSheet("ansa", kSheetHeader + kFiveRows));
        app::Window* sheet = open(kNew);
        const QByteArray before = fileBytes();
        const QStringList shown = form(*sheet);
        // Both confirmations are answered with cancel, in the order they appear.
        desktop->boxAnswers = {platform::kBoxCancel, platform::kBoxCancel};
        click(*sheet, "按钮删除");
        click(*sheet, "按钮删除所有");
        QCOMPARE(boxTexts(), (QStringList{"确认要删除此数据吗？", "确认要删除全部数据吗？"}));
        QCOMPARE(fileBytes(), before);
        QCOMPARE(form(*sheet), shown);
        QCOMPARE(openedSuccessWindows, 0);
    }

    // A deletion that does not happen is not reported as done.
    void failedDeletionSaysNothingWasDeleted()
    {
        QVERIFY(importSheet("ansa", kSheetHeader + kFiveRows));
        app::Window* sheet = open(kNew);
        app::Window* other = open(kNew + "2");
        other->setText(QStringLiteral("分类"), QStringLiteral("改过"));
        // The second editor saves row one, so the first editor's cursor now holds a stale row and
        // its deletion fails.
        click(*other, "按钮保存");
        // Taken after the other editor's save, so only the failed deletion is compared.
        const QByteArray before = fileBytes();
        click(*sheet, "按钮删除");
        QCOMPARE(boxTexts(), (QStringList{"确认要删除此数据吗？", "删除没有完成，没有任何数据被删除！"}));
        QCOMPARE(desktop->boxes[1].kind, platform::BoxKind::Warning);
        QCOMPARE(fileBytes(), before);
        // The failed deletion keeps row one in the form.
        QCOMPARE(form(*sheet)[1], QStringLiteral("第一项"));
        QCOMPARE(openedSuccessWindows, 0);
    }

    void missingOrUnreadableDatabaseChangesNoFile_data()
    {
        QTest::addColumn<QByteArray>("content"); // empty: no data.mdb at all
        QTest::newRow("missing") << QByteArray();
        QTest::newRow("not a database") << QByteArray("not a Jet file at all");
    }
    void missingOrUnreadableDatabaseChangesNoFile()
    {
        QFETCH(QByteArray, content);
        replaceDatabase(content);
        app::Window* sheet = open(kNew);
        // An unopened database shows -1 as the total, unlike the 0 of an empty table, and empty
        // boxes.
        QCOMPARE(sheet->text(QStringLiteral("标签总记录")), QStringLiteral("-1"));
        QCOMPARE(form(*sheet), (QStringList{"", "", "", "", "", "", "", "", "no"}));
        fillForm(*sheet);
        // Every button is pressed in turn with the form filled; none may create, change or remove
        // a file.
        for (const char* button : {"按钮保存", "按钮添加", "按钮删除", "按钮删除所有", "按钮清空", "按钮第一个",
                                   "按钮上一个", "按钮下一个", "按钮最后一个"})
            click(*sheet, button);
        QCOMPARE(openedSuccessWindows, 0);
        // The last box is the not-deleted warning, so the navigation buttons pressed after it
        // showed no box.
        QCOMPARE(desktop->boxes.last().text, QStringLiteral("删除没有完成，没有任何数据被删除！"));
        QCOMPARE(sheet->text(QStringLiteral("标签总记录")), QStringLiteral("-1"));
        // After the clear and the moves, the date box holds the failure date.
        QCOMPARE(sheet->text(QStringLiteral("编辑日期")), QStringLiteral("1899年12月30日"));
        // A missing file is not created, and an unreadable one stays byte for byte.
        QCOMPARE(directoryListing(), content.isEmpty() ? QStringList{} : QStringList{"data.mdb"});
        if (!content.isEmpty())
            QCOMPARE(fileBytes(), content);
    }

    void ctrlASelectsAllOfTheDetails()
    {
        QVERIFY(importSheet("ansa", kSheetHeader + kFiveRows));
        app::Window* sheet = open(kNew);
        auto* details = sheet->control<QPlainTextEdit>(QStringLiteral("详细"));
        details->setFocus();
        QTextCursor start = details->textCursor();
        // Places the cursor inside the details so that a later select-all shows in the selection.
        start.setPosition(1);
        details->setTextCursor(start);
        // Ctrl+Shift+A must not select anything.
        QTest::keyClick(details, Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(!details->textCursor().hasSelection());
        QTest::keyClick(details, Qt::Key_A, Qt::ControlModifier);
        // Ctrl+A selects the whole text from position 0.
        QCOMPARE(details->textCursor().selectedText().size(), details->toPlainText().size());
        QCOMPARE(details->textCursor().selectionStart(), 0);
        // The key presses typed nothing, and text() still gives the CRLF form.
        QCOMPARE(sheet->text(QStringLiteral("详细")), QStringLiteral("第一行\r\n第二行")); // nothing typed
    }

    void noticeOnlyForMembersWhoAreNotAdministrators()
    {
        // Permission 全部 hides the notice 标签14; 成员 shows it.
        state.currentMember.permission = QStringLiteral("全部");
        QVERIFY(open(kNew)->control(QStringLiteral("标签14"))->isHidden());
        state.currentMember.permission = QStringLiteral("成员");
        app::Window* sheet = open(kReserved);
        QVERIFY(!sheet->control(QStringLiteral("标签14"))->isHidden());
        QCOMPARE(sheet->text(QStringLiteral("标签14")), QStringLiteral("非管理员无权操作此项目！"));
        // Every button still works: add a row as a non-administrator.
        click(*sheet, "按钮添加");
        QCOMPARE(sheet->text(QStringLiteral("标签总记录")), QStringLiteral("1"));
    }

    // Several editors on one file at once: each its own connection and cursor.
    void severalEditorsOnOneFile()
    {
        QVERIFY(importSheet("ansa", kSheetHeader + kFiveRows));
        app::Window* first = open(kNew);
        app::Window* second = open(kReserved);
        app::Window* third = open(kNew + "2");
        // The second editor adds to ansb, and the third deletes ansa's row five, which is the row
        // the first editor then moves to.
        click(*second, "按钮添加");
        click(*third, "按钮最后一个");
        click(*third, "按钮删除");
        click(*first, "按钮最后一个");
        first->setText(QStringLiteral("编辑项目"), QStringLiteral("改名"));
        click(*first, "按钮保存"); // its row went meanwhile: refused, and said so
        QCOMPARE(desktop->boxes.last().text,
                 QStringLiteral("更改没有保存！数据库拒绝了这次保存，您输入的内容仍在表单中。"));
        QCOMPARE(dataRows("ansa").size(), 4);
        QCOMPARE(dataRows("ansb").size(), 1);
        QCOMPARE(first->text(QStringLiteral("标签总记录")), QStringLiteral("5")); // no editor re-reads
        // Closing one leaves the others working.
        click(*third, "按钮2");
        QTRY_VERIFY(!windows->windows().contains(third));
        click(*first, "按钮第一个");
        // The first editor still moves with its own cursor.
        QCOMPARE(form(*first)[1], QStringLiteral("第一项"));
    }
};

// The moc include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(DataSheetWindowTest)
#include "DataSheetWindowTest.moc"
