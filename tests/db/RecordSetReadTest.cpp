// The record cursor over Access-made files: opening, the positions and moves, the typed
// reads with their failure values, and the select statement's matching.
#include "DbFixtures.h"

#include "jet/FileCreator.h"
#include "jet/SchemaParser.h"
#include "platform/Gbk.h"

#include <QString>
#include <QTemporaryDir>
#include <numeric>
#include <vector>

using db::RecordSet;
using dbtest::Cursor;
using namespace std::string_literals;

namespace {

// Sentinels no read produces here, so expecting them proves a read left its output alone rather
// than zeroing it.
constexpr double kUnchangedNumber = 99.25;
constexpr int32_t kUnchangedInteger = 77;

// Statements and expected texts go through GBK, the encoding readText returns.
std::string gbk(const char16_t* text)
{
    return platform::toGbk(QString::fromUtf16(text));
}

// The text of one field in every row of the cursor, in cursor order.
std::vector<std::string> column(RecordSet& records, std::u16string_view field)
{
    std::vector<std::string> texts;
    // moveNext from the last record succeeds and lands after the last, so the isAfterLast check is
    // what ends the loop; the false return only stops an empty or closed cursor at moveFirst. The
    // cursor is left after the last record.
    for (bool more = records.moveFirst(); more && !records.isAfterLast(); more = records.moveNext()) {
        std::string text;
        // The result is ignored: a failed read leaves the empty text in place.
        records.readText(field, text);
        texts.push_back(text);
    }
    return texts;
}

// Every read gives its failure value: texts empty, number and integer untouched
// (wrong kind or no field) or zero, boolean false, date-time 1899-12-30.
void expectFailureReads(const RecordSet& records, std::u16string_view field)
{
    // Each output starts where a failure must visibly act on it: "x" and 5 must become empty and
    // 0, true must become false, and the sentinels must survive. Callers therefore pass a case
    // where number and integer stay untouched: a missing field, a field of another kind, or a
    // cursor with no current record.
    std::string text = "x";
    double number = kUnchangedNumber, dateTime = 5;
    int32_t integer = kUnchangedInteger;
    bool boolean = true;
    EXPECT_FALSE(records.readText(field, text));
    EXPECT_EQ(text, "");
    EXPECT_FALSE(records.readNumber(field, number));
    EXPECT_EQ(number, kUnchangedNumber);
    EXPECT_FALSE(records.readInteger(field, integer));
    EXPECT_EQ(integer, kUnchangedInteger);
    EXPECT_FALSE(records.readBoolean(field, boolean));
    EXPECT_FALSE(boolean);
    EXPECT_FALSE(records.readDateTime(field, dateTime));
    EXPECT_EQ(dateTime, 0.0);
}

} // namespace

TEST(DBConnection, OpensOnlyWithTheDatabasePassword)
{
    DB_REQUIRE_FIXTURE(locked, "mdbreader-V2003_with-password.mdb");
    DB_REQUIRE_FIXTURE(open, "jackcess-test2V2003.mdb");
    db::DBConnection connection;
    EXPECT_TRUE(connection.openAccess(locked, QStringLiteral("password")));
    EXPECT_TRUE(connection.isOpen());
    // A failed open closes a connection that was open before, as the next check shows.
    EXPECT_FALSE(connection.openAccess(locked, QString()));
    EXPECT_FALSE(connection.isOpen()) << "a failed open leaves the connection closed";
    // The password comparison is case-sensitive: one capital letter is refused.
    EXPECT_FALSE(connection.openAccess(locked, QStringLiteral("Password")));
    EXPECT_FALSE(connection.openAccess(locked + ".missing", QStringLiteral("password")));
    EXPECT_TRUE(connection.openAccess(open, QString())) << "a file without a password needs none";
    EXPECT_TRUE(connection.close());
    EXPECT_FALSE(connection.isOpen());
    EXPECT_TRUE(connection.close());

    // README.md exists but is not a Jet file, so this open must fail on the content, not on a
    // missing path.
    const QString notJet = QFileInfo(open).dir().filePath(QStringLiteral("README.md"));
    EXPECT_FALSE(connection.openAccess(notJet, QString())) << "not a Jet file";
}

TEST(RecordSet, FailedOpenReportsMinusOneAndFailureValues)
{
    DB_REQUIRE_FIXTURE(path, "jackcess-testV1997.mdb");
    // bind and connect each switch off one precondition; the other cases have both and fail on the
    // source or kind alone.
    struct Case {
        const char* what;
        bool bind;
        bool connect;
        std::string source;
        RecordSet::SourceKind kind;
    };
    // Each case fails at a different check: no bound connection, a closed connection, an empty or
    // unknown table, or a kind value the cursor does not know. The rest are statements other than
    // select * with an optional condition on an existing text column; a bare table name is no
    // statement, and a condition on a number column is refused.
    const Case cases[] = {
        {"no connection bound", false, true, "Table1", RecordSet::TableName},
        {"connection not open", true, false, "Table1", RecordSet::TableName},
        {"empty source", true, true, "", RecordSet::TableName},
        {"missing table", true, true, "NoSuchTable", RecordSet::TableName},
        {"unknown kind", true, true, "Table1", static_cast<RecordSet::SourceKind>(3)},
        {"statement the engine refuses", true, true, "select A from Table1", RecordSet::SqlText},
        {"delete is not a selection", true, true, "delete from Table1", RecordSet::SqlText},
        {"table name as a statement", true, true, "Table1", RecordSet::SqlText},
        {"missing column in the condition", true, true, "select * from Table1 where Z='a'", RecordSet::SqlText},
        {"condition on a number column", true, true, "select * from Table1 where E='0'", RecordSet::SqlText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        db::DBConnection connection;
        RecordSet records;
        // Without bind the connection is still opened, but the cursor never sees it.
        if (c.bind)
            records.bindConnection(connection);
        if (c.connect) {
            ASSERT_TRUE(connection.openAccess(path, QString()));
        }
        EXPECT_FALSE(records.open(c.source, c.kind));
        // A cursor that never opened reports the closed state: count -1 and position -2, before
        // the first and after the last at once, with every move, edit and delete refused.
        EXPECT_EQ(records.recordCount(), -1);
        EXPECT_EQ(records.position(), -2);
        EXPECT_TRUE(records.isBeforeFirst());
        EXPECT_TRUE(records.isAfterLast());
        EXPECT_FALSE(records.moveFirst());
        EXPECT_FALSE(records.moveTo(0));
        EXPECT_FALSE(records.addNew());
        EXPECT_FALSE(records.update());
        EXPECT_FALSE(records.deleteRecords(RecordSet::AllRecords));
        expectFailureReads(records, u"F");
    }
}

TEST(RecordSet, EmptyTable)
{
    DB_REQUIRE_FIXTURE(path, "jackcess-testV1997.mdb");
    Cursor c;
    ASSERT_TRUE(c.open(path, "Table3"));
    EXPECT_EQ(c.records.recordCount(), 0);
    // -2 is the no-record position of an empty cursor; it differs from -3 before the first and -4
    // after the last, though both of those tests read true here.
    EXPECT_EQ(c.records.position(), -2);
    EXPECT_TRUE(c.records.isBeforeFirst());
    EXPECT_TRUE(c.records.isAfterLast());
    EXPECT_FALSE(c.records.moveTo(0));
    EXPECT_FALSE(c.records.moveFirst());
    EXPECT_FALSE(c.records.moveLast());
    EXPECT_FALSE(c.records.moveNext());
    EXPECT_FALSE(c.records.movePrevious());
    expectFailureReads(c.records, u"b");
    // The sentinel shows that the read wrote the zero rather than leaving the output alone.
    int32_t integer = kUnchangedInteger;
    EXPECT_TRUE(c.records.readInteger(u"a", integer)) << "an integer field reads true even off any record";
    EXPECT_EQ(integer, 0);
}

TEST(RecordSet, StepsAndPositionsOverTheSnapshot)
{
    // Seven rows; two of them were moved to other pages and come last in table order.
    DB_REQUIRE_FIXTURE(path, "jackcess-overflowTestV2003.mdb");
    Cursor c;
    ASSERT_TRUE(c.open(path, "Table1"));
    RecordSet& r = c.records;
    // Seven rows in one snapshot; positions run 0 to 6.
    ASSERT_EQ(r.recordCount(), 7);
    EXPECT_EQ(r.position(), 0) << "open stands on the first record";
    EXPECT_FALSE(r.isBeforeFirst());
    EXPECT_FALSE(r.isAfterLast());

    // A second movePrevious from before the first returns false and stays at -3.
    EXPECT_TRUE(r.movePrevious()) << "first record to before the first succeeds";
    EXPECT_EQ(r.position(), -3);
    EXPECT_TRUE(r.isBeforeFirst());
    EXPECT_TRUE(r.isBeforeFirst()) << "asking does not move the cursor";
    EXPECT_FALSE(r.movePrevious());
    expectFailureReads(r, u"data1");
    EXPECT_TRUE(r.moveNext());
    EXPECT_EQ(r.position(), 0);
    EXPECT_TRUE(r.moveFirst());
    EXPECT_EQ(r.position(), 0);

    EXPECT_TRUE(r.moveLast());
    EXPECT_EQ(r.position(), 6);
    EXPECT_FALSE(r.isAfterLast());
    EXPECT_TRUE(r.moveNext()) << "last record to after the last succeeds";
    EXPECT_EQ(r.position(), -4);
    EXPECT_TRUE(r.isAfterLast());
    EXPECT_FALSE(r.isBeforeFirst());
    EXPECT_FALSE(r.moveNext());
    expectFailureReads(r, u"data1");
    EXPECT_TRUE(r.movePrevious());
    EXPECT_EQ(r.position(), 6);

    EXPECT_TRUE(r.moveTo(3));
    EXPECT_EQ(r.position(), 3);
    // A failed moveTo still moves: an index equal to the count puts the cursor after the last, at
    // position -4.
    EXPECT_FALSE(r.moveTo(7)) << "an index at the count leaves the cursor after the last";
    EXPECT_EQ(r.position(), -4);
    EXPECT_TRUE(r.isAfterLast());
    expectFailureReads(r, u"data1");
    // A negative index fails without moving: the cursor stays at -4.
    EXPECT_FALSE(r.moveTo(-1));
    EXPECT_EQ(r.position(), -4);

    // Blanks are rows whose field reads empty. Table order is storage order, not the numbers in
    // the texts: row3's data9 turns up at index 5, among the two rows stored on other pages.
    EXPECT_EQ(column(r, u"data1"),
              (std::vector<std::string>{"row1col1", "row2col1", "row4col1", "", "row7col1", "", ""}))
        << "table order, as mdb-export lists it";
    EXPECT_EQ(column(r, u"DATA9"), (std::vector<std::string>{"", "", "", "", "", "row3col9", ""}))
        << "field names ignore ASCII case";

    // close returns the cursor to the never-opened state.
    r.close();
    EXPECT_EQ(r.recordCount(), -1);
    EXPECT_EQ(r.position(), -2);
    EXPECT_FALSE(r.moveFirst());
}

// Each column kind read through each typed read. Row 2 of Table1: "abcdefg",
// "hijklmnop", byte 2, integer 222, long 333333333, double 444.555, 1974-09-21,
// currency 3.5, yes.
// On a settled file the cursor reads the rows of several pages in one go, the way it is
// going; every step forward, backward or to a position still lands on its own row.
TEST(RecordSet, StepsOverManyPagesInBothDirections)
{
    constexpr int kRows = 3000; // about a hundred data pages
    QTemporaryDir dir;
    const QString path = dir.filePath("pages.mdb");
    auto tables = jet::parseSchema("CREATE TABLE t (n LONG, name TEXT(60))");
    ASSERT_TRUE(tables) << tables.error();
    jet::NewDatabase database;
    database.tables.push_back({std::move(tables.value()[0]), {}, 0});
    for (int32_t n = 0; n < kRows; ++n)
        database.tables[0].rows.push_back({jet::Value(n), jet::Value(std::u16string(40, u'x'))});
    ASSERT_TRUE(jet::writeDatabaseFile(path.toStdString(), database));
    // Only a settled file gets the batched page reads, so the wait makes this test cover them.
    ASSERT_TRUE(dbtest::waitUntilSettled(path));

    Cursor c;
    ASSERT_TRUE(c.open(path, "t"));
    RecordSet& r = c.records;
    // -1 marks a failed read and no row holds it, so a missed read shows as a mismatch.
    auto number = [&] {
        int32_t n = -1;
        r.readInteger(u"n", n);
        return n;
    };
    std::vector<int32_t> expected(kRows), forward, backward;
    std::iota(expected.begin(), expected.end(), 0);
    for (bool more = r.moveFirst(); more && !r.isAfterLast(); more = r.moveNext())
        forward.push_back(number());
    EXPECT_EQ(forward, expected);
    // Rows read backward are inserted at the front, so the list compares with the ascending
    // expectation.
    for (bool more = r.moveLast(); more && !r.isBeforeFirst(); more = r.movePrevious())
        backward.insert(backward.begin(), number());
    EXPECT_EQ(backward, expected);
    // Jumps between both ends and the middle, also stepping one back (1500 then 1499, 2999 then
    // 2998), so a batch read in one direction must still land each jump on its own row.
    for (int at : {kRows - 1, 0, 1500, 1499, 1757, 3, 2999, 2998}) {
        ASSERT_TRUE(r.moveTo(at));
        EXPECT_EQ(number(), at);
    }
}

TEST(RecordSet, TypedReadsFollowTheColumnKind)
{
    DB_REQUIRE_FIXTURE(path, "jackcess-testV1997.mdb");
    Cursor c;
    ASSERT_TRUE(c.open(path, "Table1"));
    // Position 1 is the second row, whose values the comment above the previous test lists.
    ASSERT_TRUE(c.records.moveTo(1));

    struct Case {
        const char16_t* field;
        const char* text;
        std::optional<double> number;   // nothing: not a number field, left unchanged
        std::optional<int32_t> integer; // nothing: not an integer field, left unchanged
        // boolean is the expected value; booleanRead is whether readBoolean returns true.
        bool boolean;
        bool booleanRead;
        double dateTime; // 0: not a date-time
    };
    const Case cases[] = {
        {u"A", "abcdefg", {}, {}, false, false, 0},
        {u"C", "2", {}, 2, true, true, 0},
        {u"D", "222", {}, 222, true, true, 0},
        {u"E", "333333333", {}, 333333333, true, true, 0},
        {u"F", "444.55500000", 444.555, {}, true, true, 0},
        {u"G", "1974-09-21 00:00:00", {}, {}, true, true, 27293},
        {u"H", "3.50", 3.5, {}, true, true, 0},
        {u"I", "TRUE", {}, {}, true, true, 0},
        {u"NoSuchField", "", {}, {}, false, false, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(QString::fromUtf16(k.field).toStdString());
        std::string text = "x";
        // readText succeeds on every field that exists. The expression is false only for
        // NoSuchField, whose expected text is empty and whose name starts with N; for A, "abcdefg"
        // is not empty, so it is true.
        EXPECT_EQ(c.records.readText(k.field, text), std::string(k.text) != "" || k.field[0] != u'N');
        EXPECT_EQ(text, k.text);

        double number = kUnchangedNumber;
        // Only F (double) and H (currency) read as numbers, and C, D and E as integers; the others
        // leave both outputs unchanged.
        EXPECT_EQ(c.records.readNumber(k.field, number), k.number.has_value());
        EXPECT_EQ(number, k.number.value_or(kUnchangedNumber));

        int32_t integer = kUnchangedInteger;
        EXPECT_EQ(c.records.readInteger(k.field, integer), k.integer.has_value());
        EXPECT_EQ(integer, k.integer.value_or(kUnchangedInteger));

        // Starting from the opposite value proves the read wrote the expected one. Every kind but
        // text reads as a boolean, true for these non-zero values, while A and the missing field
        // fail with false.
        bool boolean = !k.boolean;
        EXPECT_EQ(c.records.readBoolean(k.field, boolean), k.booleanRead);
        EXPECT_EQ(boolean, k.boolean);

        double dateTime = 5;
        // Only the date-time field G reads true; every other field gets 0.
        EXPECT_EQ(c.records.readDateTime(k.field, dateTime), k.dateTime != 0);
        EXPECT_EQ(dateTime, k.dateTime);
    }

    // Row 1 holds zeros and no: a yes/no that is not set, and zero numbers, read false.
    ASSERT_TRUE(c.records.moveFirst());
    for (const char16_t* field : {u"C", u"F", u"H", u"I"}) {
        bool boolean = true;
        EXPECT_TRUE(c.records.readBoolean(field, boolean));
        EXPECT_FALSE(boolean);
    }
    // Zero and no also have texts: FALSE, and 0.00 for the currency field H.
    std::string text;
    c.records.readText(u"I", text);
    EXPECT_EQ(text, "FALSE");
    c.records.readText(u"H", text);
    EXPECT_EQ(text, "0.00");
    c.records.readText(u"G", text);
    EXPECT_EQ(text, "1981-12-12 00:00:00");
}

TEST(RecordSet, TextOfDecimalMemoBlobAndNull)
{
    DB_REQUIRE_FIXTURE(numeric, "jackcess-fixedNumericTestV2003.mdb");
    DB_REQUIRE_FIXTURE(project, "jackcess-test2V2003.mdb");
    struct Case {
        const QString* path;
        const char* table;
        const char16_t* field;
        const char* text;
    };
    // Text forms by kind: decimals with eight places, binary as [BLOB], NULL as empty text with
    // success, a long integer without places, and a character GBK cannot hold as ?.
    const Case cases[] = {
        {&numeric, "test", u"col1", "some data"},
        {&numeric, "test", u"col2", "1.00000000"},
        {&numeric, "test", u"col3", "0.00000000"},
        {&numeric, "test", u"col6", "-1.00000000"},
        {&project, "MSP_PROJECTS", u"RESERVED_BINARY_DATA", "[BLOB]"},
        {&project, "MSP_PROJECTS", u"PROJ_TYPE", ""},
        {&project, "MSP_PROJECTS", u"PROJ_CHECKEDOUTDATE", ""},
        {&project, "MSP_PROJECTS", u"PROJ_OPT_DEF_FINISH_TIME", "2006-02-03 17:00:00"},
        {&project, "MSP_PROJECTS", u"PROJ_OPT_DEF_OVT_RATE", "0.00000000"},
        {&project, "MSP_PROJECTS", u"PROJ_OPT_MINUTES_PER_DAY", "480"},
        {&project, "MSP_PROJECTS", u"PROJ_OPT_CURRENCY_SYMBOL", "?"}, // GBK has no £
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(QString::fromUtf16(k.field).toStdString());
        Cursor c;
        ASSERT_TRUE(c.open(*k.path, k.table));
        std::string text = "x";
        EXPECT_TRUE(c.records.readText(k.field, text));
        EXPECT_EQ(text, k.text);
    }

    Cursor c;
    ASSERT_TRUE(c.open(numeric, "test"));
    double number = 0;
    EXPECT_TRUE(c.records.readNumber(u"col5", number));
    EXPECT_EQ(number, 4.0);
    int32_t integer = kUnchangedInteger;
    EXPECT_FALSE(c.records.readInteger(u"col5", integer)) << "a decimal is a number, not an integer";
    EXPECT_EQ(integer, kUnchangedInteger);

    Cursor p;
    ASSERT_TRUE(p.open(project, "MSP_PROJECTS"));
    number = kUnchangedNumber;
    // PROJ_TYPE is a long integer holding NULL, so the number read refuses it on kind, while the
    // integer read succeeds with 0.
    EXPECT_FALSE(p.records.readNumber(u"PROJ_TYPE", number)) << "long integer field: wrong kind";
    EXPECT_EQ(number, kUnchangedNumber);
    integer = kUnchangedInteger;
    EXPECT_TRUE(p.records.readInteger(u"PROJ_TYPE", integer)) << "NULL in an integer field";
    EXPECT_EQ(integer, 0);
    double dateTime = 5;
    // A NULL date-time fails but still zeroes the output, unlike the kind refusal above.
    EXPECT_FALSE(p.records.readDateTime(u"PROJ_CHECKEDOUTDATE", dateTime)) << "NULL date-time";
    EXPECT_EQ(dateTime, 0.0);
    bool boolean = true;
    // A NULL integer read as a boolean fails and gives false.
    EXPECT_FALSE(p.records.readBoolean(u"PROJ_TYPE", boolean));
    EXPECT_FALSE(boolean);
}

TEST(RecordSet, OpensAPasswordProtectedFile)
{
    DB_REQUIRE_FIXTURE(path, "mdbreader-V2003_with-password.mdb");
    Cursor c;
    ASSERT_TRUE(c.open(path, "Table1", RecordSet::TableName, QStringLiteral("password")));
    EXPECT_EQ(column(c.records, u"Data"), (std::vector<std::string>{"One", "Two", "Three"}));
    // column() left the cursor after the last record; moveLast returns it to the third row.
    c.records.moveLast();
    int32_t id = 0;
    EXPECT_TRUE(c.records.readInteger(u"ID", id));
    EXPECT_EQ(id, 3);
}

// The select statement: which rows match, in table order, and texts that try to
// change the statement.
TEST(RecordSet, SelectionMatchesTextIgnoringCase)
{
    DB_REQUIRE_FIXTURE(path, "mdbreader-V2003_with-password.mdb");
    DB_REQUIRE_FIXTURE(unicode, "jackcess-testUnicodeCompV2003.mdb");
    DB_REQUIRE_FIXTURE(overflow, "jackcess-overflowTestV2003.mdb");
    struct Case {
        const QString* path;
        std::string statement;
        int count; // -1: refused, the cursor does not open
        const char16_t* field = u"ID";
        std::vector<std::string> texts = {};
    };
    // Matching is whole-text equality that ignores case in keywords, table and column names and
    // values: 'tWO' finds Two, while the prefix 'Tw' and 'Two ' with a trailing space find
    // nothing. A condition on an unknown column (ID_) is refused outright, bracketed names are
    // accepted, and two conditions on Data must both hold.
    const Case cases[] = {
        {&path, "select * from Table1 where Data='Two'", 1, u"Data", {"Two"}},
        {&path, "SELECT * FROM table1 WHERE data='tWO'", 1, u"Data", {"Two"}},
        {&path, "select * from Table1 where Data='two' and ID_=''", -1},
        {&path, "select * from [Table1] where [Data]='THREE' and Data='three'", 1, u"ID", {"3"}},
        {&path, "select * from Table1 where Data='Tw'", 0},
        {&path, "select * from Table1 where Data='Two '", 0},
        {&path, "select * from Table1", 3, u"Data", {"One", "Two", "Three"}},
        // Texts that try to widen the selection or run more.
        {&path, "select * from Table1 where Data='' or '1'='1'", -1},
        {&path, "select * from Table1 where Data='' or 1=1 --'", -1},
        {&path, "select * from Table1 where Data='One'; delete from Table1", -1},
        {&path, "select * from Table1 where Data='x' union select * from Table1", -1},
        {&path, "select * from Table1 where Data='One' -- ' and ID='1'", -1},
        {&path, "select * from Table1 where Data='x'' or ''1''=''1'", 0},
        {&path, "select * from Table1 where Data='One'\0' or '1'='1"s, 1, u"Data", {"One"}},
        // Letters beyond ASCII fold too; GBK holds these.
        {&unicode, platform::toGbk(QString::fromUtf16(u"select * from Table where Unicode='мИР'")), 1, u"ID", {"3"}},
        {&unicode, gbk(u"select * from Table where Unicode='漢字仮名交じり文'"), 1, u"Unicode",
         {gbk(u"漢字仮名交じり文")}},
        {&unicode, "select * from Table where Unicode='ONLY ASCII CHARS'", 1, u"Unicode", {"only ascii chars"}},
        // NULL equals no text, not even the empty one; rows keep table order.
        {&overflow, "select * from Table1 where data1=''", 0},
        {&overflow, "select * from Table1 where data3='ROW4COL2'", 1, u"data1", {"row4col1"}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.statement);
        Cursor c;
        // Every file gets the same password; the files without one still open with it.
        ASSERT_TRUE(c.connection.openAccess(*k.path, QStringLiteral("password")));
        EXPECT_EQ(c.records.open(k.statement, RecordSet::SqlText), k.count >= 0);
        EXPECT_EQ(c.records.recordCount(), k.count);
        if (k.count > 0) {
            EXPECT_EQ(c.records.position(), 0);
            EXPECT_EQ(column(c.records, k.field), k.texts);
        }
    }
}

TEST(RecordSet, SelectionOfAllRowsKeepsTableOrder)
{
    DB_REQUIRE_FIXTURE(path, "jackcess-overflowTestV2003.mdb");
    Cursor table, select;
    ASSERT_TRUE(table.open(path, "Table1"));
    ASSERT_TRUE(select.open(path, "select * from Table1", RecordSet::SqlText));
    // A select * without a condition lists the rows in the table cursor's order, including the
    // rows stored on other pages.
    EXPECT_EQ(column(select.records, u"data1"), column(table.records, u"data1"));
}

TEST(RecordSet, DeleteAllNeedsACursorOpenedOnItsTable)
{
    DB_REQUIRE_FIXTURE(path, "mdbreader-V2003_with-password.mdb");
    // Deletes run on a copy, so the shared fixture stays unchanged for the other tests.
    dbtest::FixtureCopy copy(path);
    ASSERT_TRUE(copy.ok());
    Cursor c;
    ASSERT_TRUE(c.open(copy.path(), "select * from Table1", RecordSet::SqlText, QStringLiteral("password")));
    // Delete-all needs a cursor opened by table name; one opened from a statement is refused even
    // when the statement selects every row.
    EXPECT_FALSE(c.records.deleteRecords(RecordSet::AllRecords));
    EXPECT_FALSE(c.records.deleteRecords(static_cast<RecordSet::DeleteScope>(2))) << "not a delete scope";
    EXPECT_EQ(c.records.recordCount(), 3);

    Cursor again;
    ASSERT_TRUE(again.open(copy.path(), "Table1", RecordSet::TableName, QStringLiteral("password")));
    EXPECT_EQ(again.records.recordCount(), 3) << "nothing was deleted";
}
