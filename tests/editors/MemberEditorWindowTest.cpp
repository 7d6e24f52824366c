// The member editor over MirtUser of a real data.mdb made by the engine.
#include "EditorTesting.h"

#include "editors/MemberEditorWindow.h"

using namespace editortest;

namespace {

const std::string kMembers = "\"admin\",\"admin123\",\"社长\",\"陈林\",\"com\",\"全部\",12\n"
                             "\"bob\",\" b o b \",\"会员\",\"王博\",\"b\",\"成员\",\n"
                             "\"carol\",\"carol123\",\"会员\",\"赵可\",\"x\",\"成员\",3\n";

const QString kMember = QStringLiteral("MemberEditorWindow");

// Three MirtUser rows in the order account, password, level, name, code, permission, count. Bob's
// password has blanks at both ends and inside, and his count is empty, which is stored as NULL.
// The form must show the first exactly as stored and the second as 0.
QStringList form(const app::Window& window)
{
    QStringList boxes;
    for (const char* box : {"编辑序号", "编辑帐号", "编辑姓名", "编辑密码", "编辑级别", "编辑权限", "编辑代号2", "人"})
        boxes << window.text(QString::fromUtf8(box));
    return boxes;
}

// One empty string for each box form reads, the row number included.
const QStringList kEmptyForm{"", "", "", "", "", "", "", ""};

} // namespace

class MemberEditorWindowTest : public EditorTestBase {
    Q_OBJECT

    void defineWindows() override { windows->define<editors::MemberEditorWindow>(); }

private slots:
    // Each test starts from a new data.mdb holding kMembers, and any SuccessWindow it opens is
    // closed for it.
    void init() { prepare(kMembers); }
    void cleanup() { tearDown(); }

    void showsMembersAsStored()
    {
        app::Window* editor = open(kMember);
        QCOMPARE(editor->alphaHistory().first(), 10); // no alpha 200 while loading
        QCOMPARE(editor->text(QStringLiteral("标签总记录")), QStringLiteral("3"));
        QCOMPARE(form(*editor), (QStringList{"1", "admin", "陈林", "admin123", "社长", "全部", "com", "12"}));
        // Going back from row 1 stays on row 1; the form does not wrap to the last row.
        click(*editor, "按钮上一个");
        QCOMPARE(form(*editor)[0], QStringLiteral("1"));
        click(*editor, "按钮下一个"); // the password exactly, blanks too; a NULL count shows 0
        QCOMPARE(form(*editor), (QStringList{"2", "bob", "王博", " b o b ", "会员", "成员", "b", "0"}));
        click(*editor, "按钮最后一个");
        // Going forward from the last row stays on carol; the form does not wrap to row 1.
        click(*editor, "按钮下一个");
        QCOMPARE(form(*editor)[1], QStringLiteral("carol"));
        // Loading and moving between rows show no message box.
        QVERIFY(desktop->boxes.isEmpty());
    }

    // The count is read as an integer: "12.7" keeps 12, text without digits gives 0.
    void addAndSaveConvertTheCount_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("empty") << "" << "0";
        QTest::newRow("fraction") << "12.7" << "12";
        QTest::newRow("letters") << "abc" << "0";
        // Full-width digits count as digits: "４２" is stored as 42.
        QTest::newRow("full-width") << "４２" << "42";
    }
    void addAndSaveConvertTheCount()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        app::Window* editor = open(kMember);
        // Clearing empties every box, the row number too, so the new member starts from nothing.
        click(*editor, "按钮清空");
        QCOMPARE(form(*editor), kEmptyForm);
        editor->setText(QStringLiteral("编辑帐号"), QStringLiteral("dave"));
        editor->setText(QStringLiteral("编辑姓名"), QStringLiteral("孙德"));
        editor->setText(QStringLiteral("人"), typed);
        click(*editor, "按钮添加");
        QVERIFY(desktop->boxes.isEmpty());
        QCOMPARE(editor->text(QStringLiteral("标签总记录")), QStringLiteral("4"));
        // The new row is number 4 of 4. Boxes left empty stay empty, and only the count is
        // converted.
        QCOMPARE(form(*editor), (QStringList{"4", "dave", "孙德", "", "", "", "", stored}));
        // The empty password, level, code and permission are written as NULL fields, not as empty
        // texts.
        QCOMPARE(dataRows("MirtUser").last(), QStringLiteral("\"dave\",,,\"孙德\",,,%1").arg(stored));
        // A second reader, mdbtools, must find the same row in the file the engine wrote.
        QVERIFY(database->exportedByMdbTools().find("\"dave\",,,\"孙德\",,,") != std::string::npos);

        // Saving over row 1 with the permission cleared stores NULL there and the converted count.
        // Every other admin field keeps its stored value.
        click(*editor, "按钮第一个");
        editor->setText(QStringLiteral("人"), typed);
        editor->setText(QStringLiteral("编辑权限"), QString());
        click(*editor, "按钮保存");
        QCOMPARE(dataRows("MirtUser").first(),
                 QStringLiteral("\"admin\",\"admin123\",\"社长\",\"陈林\",\"com\",,%1").arg(stored));
    }

    void refusedSaveKeepsTheForm()
    {
        app::Window* editor = open(kMember);
        const QByteArray before = fileBytes();
        // A name of 51 characters, which the database refuses for the name column.
        const QString tooLong(51, QLatin1Char('n'));
        editor->setText(QStringLiteral("编辑姓名"), tooLong);
        click(*editor, "按钮保存");
        QCOMPARE(desktop->boxes.size(), 1);
        QCOMPARE(desktop->boxes[0].kind, platform::BoxKind::Warning);
        QCOMPARE(desktop->boxes[0].text, QStringLiteral("The change was not saved: the database refused it. What you "
                                                        "typed is still in the form."));
        QCOMPARE(editor->text(QStringLiteral("编辑姓名")), tooLong);
        // The file is byte for byte as before: a refused save writes nothing.
        QCOMPARE(fileBytes(), before);
    }

    // SuccessWindow comes once the member is gone; row 1 is shown after it closed.
    void deleteCurrentMember()
    {
        app::Window* editor = open(kMember);
        // Bob, row 2, is deleted, so the row shown afterwards is not the deleted row's neighbour
        // by accident.
        click(*editor, "按钮下一个");
        QStringList formWhenSuccessOpened;
        // This runs beside the base class's handler and records the form at the moment
        // SuccessWindow opens, before that window is closed.
        connect(windows.get(), &app::WindowManager::opened, this, [&](app::Window*) { formWhenSuccessOpened = form(*editor); });
        click(*editor, "按钮删除");
        // The confirmation was answered so that the row went, and then the notice followed.
        QCOMPARE(boxTexts(), (QStringList{"Do you want to delete this data ?and this data can`t be back.",
                                          "Data was deleted"}));
        QCOMPARE(desktop->boxes[0].title, QStringLiteral("Mirt System"));
        QCOMPARE(desktop->boxes[1].title, QStringLiteral("Safe System"));
        QCOMPARE(openedSuccessWindows, 1);
        // While SuccessWindow was open the form still showed bob; once it closed, the form moved
        // back to row 1.
        QCOMPARE(formWhenSuccessOpened[1], QStringLiteral("bob"));
        QCOMPARE(form(*editor)[1], QStringLiteral("admin"));
        QCOMPARE(dataRows("MirtUser").size(), 2);
    }

    void deleteAllAsksTwice_data()
    {
        // The desktop gives these answers to the boxes in order. A cancel at either question keeps
        // all three rows.
        QTest::addColumn<QList<int>>("answers");
        QTest::addColumn<int>("rowsLeft");
        QTest::newRow("cancel first") << QList<int>{platform::kBoxCancel} << 3;
        QTest::newRow("cancel second") << QList<int>{platform::kBoxOk, platform::kBoxCancel} << 3;
        QTest::newRow("both OK") << QList<int>{platform::kBoxOk, platform::kBoxOk} << 0;
    }
    void deleteAllAsksTwice()
    {
        QFETCH(QList<int>, answers);
        QFETCH(int, rowsLeft);
        app::Window* editor = open(kMember);
        desktop->boxAnswers = answers;
        click(*editor, "按钮删除所有");
        QStringList expected{"Do you want to clean all data ?and these data can`t be back.",
                             "Please choose it more carefully,Because it is very dangerous!", "All data was cleaned"};
        // Rows left means only as many boxes as answers were shown: one for "cancel first", two
        // for "cancel second". Both OK adds the third notice.
        QCOMPARE(boxTexts(), expected.mid(0, rowsLeft ? answers.size() : 3));
        QCOMPARE(dataRows("MirtUser").size(), rowsLeft);
        QCOMPARE(openedSuccessWindows, rowsLeft ? 0 : 1);
        // A cancelled clean leaves row 1 in the form; a full clean leaves the empty form.
        QCOMPARE(form(*editor), rowsLeft ? (QStringList{"1", "admin", "陈林", "admin123", "社长", "全部", "com", "12"})
                                         : kEmptyForm);
        if (!rowsLeft) {
            QCOMPARE(desktop->boxes[1].title, QStringLiteral("Please"));
            QCOMPARE(editor->text(QStringLiteral("标签总记录")), QStringLiteral("0"));
        }
    }

    void unreadableDatabase()
    {
        // Seven bytes that are no database take the place of data.mdb.
        replaceDatabase("garbage");
        app::Window* editor = open(kMember);
        // A table that cannot be read shows -1 as its record count.
        QCOMPARE(editor->text(QStringLiteral("标签总记录")), QStringLiteral("-1"));
        QCOMPARE(form(*editor), kEmptyForm);
        click(*editor, "按钮删除");
        click(*editor, "按钮删除所有");
        QCOMPARE(boxTexts().last(), QStringLiteral("Nothing was deleted: the database refused the deletion."));
        QCOMPARE(openedSuccessWindows, 0);
        // Neither deletion wrote to the file.
        QCOMPARE(fileBytes(), QByteArray("garbage"));
    }
};

QTEST_MAIN(MemberEditorWindowTest)
#include "MemberEditorWindowTest.moc"
