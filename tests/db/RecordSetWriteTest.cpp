// The cursor over a database written by the engine with the client's own tables:
// kinds the sample files lack, pending edits landing at update, wrong-kind writes,
// refused updates, new rows, deletes, the sign-in's select and count, and two
// connections on one file.
#include "DbFixtures.h"
#include "MemberDatabase.h"

#include "db/Schema.h"
#include "jet/FileCreator.h"
#include "jet/SchemaParser.h"
#include "jet/Sql.h"
#include "platform/Gbk.h"

#include <QProcess>
#include <QStandardPaths>

using db::RecordSet;
using dbtest::kTestPassword;
namespace schema = db::schema;

namespace {

std::string gbk(const char16_t* text)
{
    return platform::toGbk(QString::fromUtf16(text));
}

// Ignores whether the read succeeded; a failed read gives the empty text, so no record and NULL
// both show as "".
std::string text(const RecordSet& records, std::u16string_view field)
{
    std::string value;
    records.readText(field, value);
    return value;
}

// Leaves the cursor after the last record.
std::vector<std::string> column(RecordSet& records, std::u16string_view field)
{
    std::vector<std::string> texts;
    for (bool more = records.moveFirst(); more && !records.isAfterLast(); more = records.moveNext())
        texts.push_back(text(records, field));
    return texts;
}

class MemberDatabase : public ::testing::Test {
protected:
    // Each test gets a freshly written data.mdb in its own temporary directory, so edits in one
    // test never reach another.
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        path_ = dir_.filePath(QStringLiteral("data.mdb"));
        ASSERT_EQ(dbtest::writeMemberDatabase(path_), "");
    }

    // A window's connection and cursor, opened on source.
    std::unique_ptr<dbtest::Cursor> open(const std::string& source, RecordSet::SourceKind kind = RecordSet::TableName)
    {
        auto cursor = std::make_unique<dbtest::Cursor>();
        // EXPECT rather than ASSERT: a failed open is reported and the cursor still returned, so
        // the test goes on and fails at its reads.
        EXPECT_TRUE(cursor->open(path_, source, kind, kTestPassword)) << source;
        return cursor;
    }

    // The table as mdb-export reads it (./test.sh installs it: missing fails the test).
    QString exported(const QString& table) const
    {
        // With no tool found nothing starts and the output is empty, so the callers' contains
        // checks fail along with this expectation.
        const QString tool = QStandardPaths::findExecutable(QStringLiteral("mdb-export"));
        EXPECT_FALSE(tool.isEmpty()) << "mdb-export (Debian mdbtools) is not installed";
        QProcess process;
        // The -T format matches the cursor's date-time text, so checks can look for the same
        // string in both.
        process.start(tool, {QStringLiteral("-T"), QStringLiteral("%Y-%m-%d %H:%M:%S"), path_, table});
        process.waitForFinished(30000);
        return QString::fromUtf8(process.readAllStandardOutput());
    }

    // A member so the fixture's open and path_ are in reach; the test calls it once on a fresh and
    // once on a settled file.
    void rowsAreReadOnArrival();

    QTemporaryDir dir_;
    QString path_;
};

} // namespace

TEST_F(MemberDatabase, ReadsOfKindsTheSampleFilesLack)
{
    auto c = open("Kinds");
    RecordSet& r = c->records;
    // A single reads with four places, currency here with two, and binary as [BLOB].
    EXPECT_EQ(text(r, u"F"), "1.5000");
    EXPECT_EQ(text(r, u"C"), "3.50");
    EXPECT_EQ(text(r, u"N"), "[BLOB]");
    double number = 0;
    EXPECT_TRUE(r.readNumber(u"F", number));
    EXPECT_EQ(number, 1.5);

    // The row of NULLs.
    ASSERT_TRUE(r.moveNext());
    for (const char16_t* field : {u"B", u"F", u"C", u"T", u"X", u"M", u"N"})
        EXPECT_EQ(text(r, field), "");
    number = 5;
    // A NULL double is the right kind, so unlike a wrong-kind read the output becomes 0, though
    // the read still fails; a NULL long integer reads 0 with success.
    EXPECT_FALSE(r.readNumber(u"D", number));
    EXPECT_EQ(number, 0.0);
    int32_t integer = 5;
    EXPECT_TRUE(r.readInteger(u"L", integer));
    EXPECT_EQ(integer, 0);
    double dateTime = 5;
    EXPECT_FALSE(r.readDateTime(u"T", dateTime));
    EXPECT_EQ(dateTime, 0.0);

    // An empty data sheet gives the failure values the editors show.
    auto empty = open(schema::kReservedDataTable);
    number = 5;
    EXPECT_FALSE(empty->records.readNumber(schema::kSheetDepartmentCode, number));
    EXPECT_EQ(number, 0.0);
    bool boolean = true;
    EXPECT_FALSE(empty->records.readBoolean(schema::kSheetConfirmed, boolean));
    EXPECT_FALSE(boolean);
}

TEST_F(MemberDatabase, EditLandsAtUpdateWhileWrongKindWritesDoNot)
{
    {
        auto c = open("Kinds");
        RecordSet& r = c->records;
        // Each write checks the column's kind and range first: 300 does not fit a byte, whose
        // range is 0 to 255.
        EXPECT_FALSE(r.writeNumber(u"L", 1.5)) << "number into a long integer";
        EXPECT_FALSE(r.writeInteger(u"D", 3)) << "integer into a double";
        EXPECT_FALSE(r.writeText(u"L", "12")) << "text into a long integer";
        EXPECT_FALSE(r.writeDateTime(u"X", 1.0)) << "date-time into a text";
        EXPECT_FALSE(r.writeInteger(u"B", 300)) << "beyond a byte";
        EXPECT_FALSE(r.writeText(u"NoSuchField", "x"));
        EXPECT_TRUE(r.writeText(u"X", "cd"));
        EXPECT_TRUE(r.writeInteger(u"S", 5));
        EXPECT_TRUE(r.writeNumber(u"F", 0.25));
        // The currency keeps four places: 1.23456 becomes 1.2346, rounding the fifth.
        EXPECT_TRUE(r.writeNumber(u"C", 1.23456));
        EXPECT_TRUE(r.writeBoolean(u"Y", false));
        // 0.75 of a day reads back as 18:00:00.
        EXPECT_TRUE(r.writeDateTime(u"T", 0.75));
        EXPECT_TRUE(r.writeText(u"M", ""));
        EXPECT_EQ(text(r, u"X"), "cd") << "reads see the pending edit";
        // update writes all the pending edits of the row together; the cursor keeps its count and
        // stays on the edited row.
        ASSERT_TRUE(r.update());
        EXPECT_EQ(r.recordCount(), 2);
        EXPECT_EQ(r.position(), 0);
        EXPECT_EQ(text(r, u"C"), "1.2346");
    }
    auto again = open("Kinds");
    const RecordSet& r = again->records;
    EXPECT_EQ(text(r, u"X"), "cd");
    EXPECT_EQ(text(r, u"S"), "5");
    EXPECT_EQ(text(r, u"F"), "0.2500");
    EXPECT_EQ(text(r, u"C"), "1.2346");
    EXPECT_EQ(text(r, u"Y"), "FALSE");
    EXPECT_EQ(text(r, u"T"), "1899-12-30 18:00:00");
    EXPECT_EQ(text(r, u"M"), "") << "the empty text stores NULL";
    EXPECT_EQ(text(r, u"L"), "70000") << "the refused writes changed nothing";
    EXPECT_EQ(text(r, u"D"), "2.25000000");
    EXPECT_EQ(text(r, u"B"), "7");

    // mdb-export reads the file without this engine, so the edit is checked as stored, not only as
    // the cursor sees it.
    const QString peer = exported(QStringLiteral("Kinds"));
    EXPECT_TRUE(peer.contains(QStringLiteral("\"cd\""))) << peer.toStdString();
    EXPECT_TRUE(peer.contains(QStringLiteral("1899-12-30 18:00:00"))) << peer.toStdString();
}

TEST_F(MemberDatabase, RefusedUpdateDropsTheEditAndLeavesTheTable)
{
    auto c = open("Kinds");
    RecordSet& r = c->records;
    EXPECT_TRUE(r.writeInteger(u"S", 9));
    // X is TEXT(2): the long text is taken as a pending edit and only update refuses it, dropping
    // S's pending 9 with it.
    EXPECT_TRUE(r.writeText(u"X", "too long for two"));
    EXPECT_FALSE(r.update());
    EXPECT_EQ(text(r, u"S"), "-7") << "the failed edit is discarded";
    EXPECT_EQ(text(r, u"X"), "ab");

    // A new record with the same too-long text is refused at update and never joins the snapshot.
    EXPECT_TRUE(r.addNew());
    EXPECT_TRUE(r.writeText(u"X", "too long for two"));
    EXPECT_FALSE(r.update());
    EXPECT_EQ(r.recordCount(), 2) << "the failed new record is dropped";

    // A fresh cursor proves that nothing reached the file.
    auto again = open("Kinds");
    EXPECT_EQ(again->records.recordCount(), 2);
    EXPECT_EQ(text(again->records, u"S"), "-7");
    EXPECT_EQ(text(again->records, u"X"), "ab");
}

TEST_F(MemberDatabase, NewRecordBecomesTheLastRow)
{
    auto c = open(schema::kNewDataTable);
    RecordSet& r = c->records;
    // addNew starts an empty pending row; update appends it, so the count grows to 3 and the
    // cursor stands on the new row at position 2.
    ASSERT_TRUE(r.addNew());
    EXPECT_EQ(text(r, schema::kSheetItem), "") << "a new record starts empty";
    EXPECT_TRUE(r.writeText(schema::kSheetItem, gbk(u"新项目")));
    EXPECT_TRUE(r.writeDateTime(schema::kSheetDate, 43322.0));
    EXPECT_TRUE(r.writeNumber(schema::kSheetDepartmentCode, 12.5));
    EXPECT_TRUE(r.writeBoolean(schema::kSheetConfirmed, true));
    EXPECT_TRUE(r.writeText(schema::kSheetDetails, gbk(u"第一行\r\n第二行")));
    ASSERT_TRUE(r.update());
    EXPECT_EQ(r.recordCount(), 3);
    EXPECT_EQ(r.position(), 2);
    EXPECT_EQ(text(r, schema::kSheetItem), gbk(u"新项目"));
    EXPECT_TRUE(r.moveFirst());
    EXPECT_TRUE(r.moveTo(r.recordCount() - 1)) << "the editors show row recordCount";
    double number = 0;
    r.readNumber(schema::kSheetDepartmentCode, number);
    EXPECT_EQ(number, 12.5);

    // On a table with no rows, the first new record lands at position 0 with count 1.
    auto empty = open(schema::kReservedDataTable);
    ASSERT_TRUE(empty->records.addNew());
    EXPECT_TRUE(empty->records.writeText(schema::kSheetItem, "first"));
    ASSERT_TRUE(empty->records.update());
    EXPECT_EQ(empty->records.recordCount(), 1);
    EXPECT_EQ(empty->records.position(), 0);

    // A fresh snapshot reads the memo back with its CR LF intact and the yes/no set.
    auto again = open(schema::kNewDataTable);
    ASSERT_TRUE(again->records.moveLast());
    EXPECT_EQ(text(again->records, schema::kSheetDetails), gbk(u"第一行\r\n第二行"));
    bool confirmed = false;
    again->records.readBoolean(schema::kSheetConfirmed, confirmed);
    EXPECT_TRUE(confirmed);
}

TEST_F(MemberDatabase, DeletesTheCurrentRowAndAllRows)
{
    auto c = open(schema::kMemberTable);
    RecordSet& r = c->records;
    // Four rows: admin, alice, the empty-text row and the NULL row.
    ASSERT_EQ(r.recordCount(), 4);
    ASSERT_TRUE(r.moveTo(1));
    // Deleting alice at position 1 leaves admin, the empty-text row and the NULL row.
    EXPECT_TRUE(r.deleteRecords(RecordSet::CurrentRecord));
    EXPECT_EQ(r.recordCount(), 3);
    EXPECT_EQ(r.position(), 1) << "the cursor stands on the row that followed";
    EXPECT_TRUE(r.moveLast());
    // moveLast stands on the NULL row; deleting the last row leaves the cursor after the last,
    // where a further current-row delete fails.
    EXPECT_TRUE(r.deleteRecords(RecordSet::CurrentRecord));
    EXPECT_TRUE(r.isAfterLast());
    EXPECT_FALSE(r.deleteRecords(RecordSet::CurrentRecord)) << "no current record";
    // A new cursor sees admin and the empty-text row, whose account reads empty.
    EXPECT_EQ(column(open(schema::kMemberTable)->records, schema::kMemberAccount),
              (std::vector<std::string>{"admin", ""}));

    // Delete-all also succeeds on a cursor standing after the last.
    EXPECT_TRUE(r.deleteRecords(RecordSet::AllRecords));
    EXPECT_EQ(r.recordCount(), 0);
    EXPECT_TRUE(r.deleteRecords(RecordSet::AllRecords)) << "an empty table stays empty";
    EXPECT_EQ(open(schema::kMemberTable)->records.recordCount(), 0);
}

// Delete-all empties the table the cursor was opened on, whatever its name: one with a
// blank in it, which no statement could name without brackets, too.
TEST(RecordSetDeleteAll, EmptiesATableWhoseNameHasABlank)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("data.mdb"));
    auto tables = jet::parseSchema("CREATE TABLE [Member list] (Name TEXT(20));");
    ASSERT_TRUE(tables) << tables.error();
    jet::NewDatabase database;
    // Two rows, the second with a NULL name.
    database.tables.push_back({std::move(tables.value()[0]), {{jet::Value(std::u16string(u"a"))}, {jet::Value()}}, 0});
    ASSERT_TRUE(jet::writeDatabaseFile(path.toStdU16String(), database));

    dbtest::Cursor c;
    // The cursor takes the name as given, blank included.
    ASSERT_TRUE(c.open(path, "Member list"));
    ASSERT_EQ(c.records.recordCount(), 2);
    EXPECT_TRUE(c.records.deleteRecords(RecordSet::AllRecords));
    EXPECT_EQ(c.records.recordCount(), 0);
    dbtest::Cursor again;
    ASSERT_TRUE(again.open(path, "Member list"));
    EXPECT_EQ(again.records.recordCount(), 0);
}

// The sign-in: select the member's row by account and password, read it, count the
// sign-in in it.
TEST_F(MemberDatabase, SignInSelectsTheRowAndCountsInIt)
{
    // Account and password are pasted between quotes unescaped, so the quote-bearing cases reach
    // the engine as statement text it must refuse.
    const auto select = [](const char16_t* account, const char16_t* password) {
        return gbk(u"select * from MirtUser where 登陆帐号='") + gbk(account) + gbk(u"' and 密码='") + gbk(password) +
               "'";
    };
    struct Case {
        const char16_t* account;
        const char16_t* password;
        int count;
        // Expected text of the count column; empty when no row is current.
        const char* signInCount = "";
    };
    const Case cases[] = {
        {u"admin", u"admin123", 1, "12"},
        {u"ADMIN", u"Admin123", 1, "12"}, // the engine's text equality ignores case
        {u"admin", u"admin12", 0},
        {u"admin ", u"admin123", 0},
        {u"", u"", 1, "0"}, // the row of empty texts, not the row of NULLs
        {u"' or '1'='1", u"' or '1'='1", -1},
        {u"admin' --", u"x", -1},
        {u"admin'; delete from MirtUser; --", u"x", -1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(QString::fromUtf16(k.account).toStdString());
        dbtest::Cursor c;
        ASSERT_TRUE(c.connection.openAccess(path_, kTestPassword));
        EXPECT_EQ(c.records.open(select(k.account, k.password), RecordSet::SqlText), k.count >= 0);
        EXPECT_EQ(c.records.recordCount(), k.count);
        // With no rows or a refused open there is no current record, so the text reads empty.
        EXPECT_EQ(text(c.records, schema::kMemberSignInCount), k.signInCount);
    }
    EXPECT_EQ(open(schema::kMemberTable)->records.recordCount(), 4) << "nothing was deleted";

    // A quoted text can only ever be a value.
    auto quoted = open(gbk(u"select * from MirtUser where 登陆帐号=") + jet::sqlQuote("' or '1'='1"), RecordSet::SqlText);
    EXPECT_EQ(quoted->records.recordCount(), 0);

    // Each sign-in reads the count, adds one and updates through the select cursor: admin's 12
    // becomes 13, and alice's NULL reads 0 and becomes 1.
    for (const char16_t* account : {u"admin", u"alice"}) {
        auto c = open(select(account, account == std::u16string_view(u"admin") ? u"admin123" : u"alice123"),
                      RecordSet::SqlText);
        RecordSet& r = c->records;
        ASSERT_TRUE(r.moveFirst());
        int32_t count = 0;
        r.readInteger(schema::kMemberSignInCount, count);
        EXPECT_TRUE(r.writeInteger(schema::kMemberSignInCount, count + 1));
        EXPECT_TRUE(r.update());
    }
    auto members = open(schema::kMemberTable);
    EXPECT_EQ(column(members->records, schema::kMemberSignInCount), (std::vector<std::string>{"13", "1", "0", ""}))
        << "a missing count reads 0 and becomes 1";
    members->records.moveFirst();
    EXPECT_EQ(text(members->records, schema::kMemberName), gbk(u"陈林"));
}

// The cursor holds positions: a row is read when the cursor arrives on it, so a change
// another connection made before that shows, and a row it deleted reads as no record
// and cannot be written. Once the file's times have settled the cursor reads the rows
// of a page together; a write since by another connection must still show.
TEST_F(MemberDatabase, RowsAreReadWhenTheCursorArrives)
{
    for (bool settled : {false, true}) {
        SCOPED_TRACE(settled ? "settled file" : "fresh file");
        if (settled) {
            // The first pass changed and deleted rows; rewriting the database restores the
            // original rows before the settled pass.
            ASSERT_EQ(dbtest::writeMemberDatabase(path_), "");
            ASSERT_TRUE(dbtest::waitUntilSettled(path_));
        }
        rowsAreReadOnArrival();
    }
}

void MemberDatabase::rowsAreReadOnArrival()
{
    // Both cursors take their snapshot before first makes any change.
    auto first = open(schema::kNewDataTable);
    auto second = open(schema::kNewDataTable);
    ASSERT_TRUE(first->records.moveLast());
    first->records.writeText(schema::kSheetCode, "changed");
    ASSERT_TRUE(first->records.update());
    ASSERT_TRUE(first->records.moveFirst());
    ASSERT_TRUE(first->records.deleteRecords(RecordSet::CurrentRecord));

    ASSERT_TRUE(second->records.moveLast());
    // The last row is read on arrival, so second sees first's update.
    EXPECT_EQ(text(second->records, schema::kSheetCode), "changed");
    ASSERT_TRUE(second->records.moveFirst());
    // The snapshot still counts the deleted row and the cursor stands on it, but the row reads as
    // no record and refuses both the write and the delete.
    EXPECT_EQ(second->records.recordCount(), 2);
    EXPECT_EQ(second->records.position(), 0);
    EXPECT_EQ(text(second->records, schema::kSheetItem), "");
    EXPECT_FALSE(second->records.writeText(schema::kSheetCode, "gone"));
    EXPECT_FALSE(second->records.deleteRecords(RecordSet::CurrentRecord));
}

// Two windows on one file: each keeps its snapshot, and an update or delete built on a
// row another connection has changed since is refused rather than overwriting it.
TEST_F(MemberDatabase, SnapshotsAndTheOptimisticLock)
{
    auto first = open(schema::kNewDataTable);
    auto second = open(schema::kNewDataTable);

    ASSERT_TRUE(first->records.addNew());
    first->records.writeText(schema::kSheetItem, "third");
    ASSERT_TRUE(first->records.update());
    EXPECT_EQ(second->records.recordCount(), 2) << "the other cursor keeps its snapshot";

    ASSERT_TRUE(first->records.moveFirst());
    first->records.writeText(schema::kSheetCode, "first");
    ASSERT_TRUE(first->records.update());
    // second still stands on position 0, the row first has just updated.
    second->records.writeText(schema::kSheetCode, "second");
    EXPECT_FALSE(second->records.update()) << "the row changed since the snapshot";
    EXPECT_FALSE(second->records.deleteRecords(RecordSet::CurrentRecord));

    // Reopening the same cursor takes a fresh snapshot with three rows and first's edit.
    ASSERT_TRUE(second->records.open(schema::kNewDataTable, RecordSet::TableName));
    EXPECT_EQ(second->records.recordCount(), 3);
    EXPECT_EQ(text(second->records, schema::kSheetCode), "first");
    second->records.writeText(schema::kSheetCode, "second");
    EXPECT_TRUE(second->records.update()) << "a fresh snapshot may write";
}
