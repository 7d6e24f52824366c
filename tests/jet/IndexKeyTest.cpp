// Index keys checked against the keys Access wrote into the fixtures' index pages.
#include "jet/IndexKey.h"
#include "jet/IndexPage.h"
#include "jet/IndexFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>

namespace jet {
namespace {

using testing::exportColumns;
using testing::mdbFixture;
using testing::pageOf;
using testing::readWholeFile;
using testing::utf8ToUtf16;
using Bytes = std::vector<uint8_t>;

// Reads space-separated pairs of hex digits, two characters at a time in base 16, so "7F 4A"
// becomes {0x7F, 0x4A}.
Bytes hexBytes(const char* hex)
{
    Bytes out;
    for (const char* p = hex; *p;) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        out.push_back(uint8_t(std::stoi(std::string(p, 2), nullptr, 16)));
        p += 2;
    }
    return out;
}

// Encodes one column's value into a fresh buffer; a refusal is recorded as a non-fatal failure,
// and the returned bytes are whatever the call left.
Bytes keyOf(const KeyColumn& column, const KeyValue& value)
{
    Bytes key;
    EXPECT_EQ(appendKeyColumn(key, column, value), KeyError::None);
    return key;
}

// Both helpers build a column under the General legacy sort order and differ only in direction,
// the setup every test uses except the refusal cases.
KeyColumn asc(ColumnType type) { return {type, true, kGeneralLegacySortOrder}; }
KeyColumn desc(ColumnType type) { return {type, false, kGeneralLegacySortOrder}; }

// Reinterprets a 64-bit pattern as a double through memcpy, so a DateTime value can be given by
// its exact bits rather than a rounded decimal literal.
double fromBits(uint64_t bits)
{
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// testUnicodeCompV2003: table `Table`, rows in slot order on data page 0x37; its text
// index has its single (leaf) page at 57 and holds Access's keys for all eight values.
TEST(IndexKey, TextKeysMatchAccessForEveryValue)
{
    const std::string file = mdbFixture("jackcess-testUnicodeCompV2003.mdb");
    ASSERT_FALSE(file.empty()) << "fixture not found (TAOLIN_FIXTURES)";
    std::u16string everyLatin;
    // The char16_t loop stops at 0x100, which still fits in the type, so the string holds every
    // code unit from U+0001 to U+00FF.
    for (char16_t c = 1; c <= 0xFF; ++c)
        everyLatin.push_back(c);
    // Slots 0 to 7 map to the indexed values; slot 3 keeps the code units as stored, and slot 7 is
    // the string built above.
    const std::map<uint8_t, std::u16string> valueBySlot = {
        {0, u"only ascii chars"},
        {1, u"ääkkösiä"},
        {2, u"Мир"},
        // Greek with polytonic accents, code units as stored (U+1F79, not U+03CC, is ignored)
        {3, u"\u03F0\u03B1\u1F76 \u03C4\u1F79\u03C4' \u1F10\u03B3\u1F7C \u039A\u1F7B\u03F0\u03BB\u03C9\u03C0\u03B1"},
        {4, u"漢字仮名交じり文"},
        {5, u"3L9\x1d" u"52\x02_AB(¥\x05!!V"},
        {6, u"ümlaut"},
        {7, everyLatin},
    };

    IndexPage page;
    // These ASSERTs stop the test before the loop unless the page is a single leaf holding one
    // entry per known slot.
    ASSERT_TRUE(decodeIndexPage(pageOf(readWholeFile(file), 57), page));
    ASSERT_TRUE(page.leaf);
    ASSERT_EQ(page.tdefPage, 53u);
    ASSERT_EQ(page.entries.size(), valueBySlot.size());

    // ASCII, accents, Cyrillic, Greek with an apostrophe, CJK with kana, control
    // characters, umlaut, every U+0001..U+00FF.
    for (const IndexEntry& entry : page.entries) {
        SCOPED_TRACE("slot " + std::to_string(entry.row.slot));
        ASSERT_EQ(entry.row.page, 0x37u);
        // The entry's slot selects a value whose freshly encoded ascending key must equal the
        // stored key; at() throws on an unknown slot, which fails the test.
        EXPECT_EQ(keyOf(asc(ColumnType::Text), valueBySlot.at(entry.row.slot)), entry.key);
    }
}

// Keys of characters from every class and block of the General sort order, ascending and
// descending, as the published code list gives them (one line per code unit: class, inline
// bytes, extra bytes or code), put together by the rules in GeneralSortOrder.h.
TEST(IndexKey, GeneralSortOrderCodesOfEveryClassAndBlock)
{
    // what names the code unit and its code-list line; ascending and descending hold the expected
    // keys as hexBytes text.
    struct Case {
        const char* what;
        std::u16string text;
        const char* ascending;
        const char* descending;
    };
    // Each case gives its descending key in full instead of deriving it from the ascending one, so
    // each direction is checked independently.
    const std::vector<Case> cases = {
        {"U+0100 Latin Extended-A: I4A,17", u"\u0100", "7F 4A 01 17 00", "80 B5 FE E8 FF 00"},
        {"U+0153 ligature: S6451", u"\u0153", "7F 64 51 01 00", "80 9B AE FE FF 00"},
        {"U+01C4 two extra bytes: I4F78,214", u"\u01C4", "7F 4F 78 01 02 14 00", "80 B0 87 FE FD EB FF 00"},
        {"U+01F6 ignored: X", u"\u01F6", "7F 01 00", "80 FE FF 00"},
        {"U+03B1 Greek: S790C", u"\u03B1", "7F 79 0C 01 00", "80 86 F3 FE FF 00"},
        {"U+0391 Greek capital: S790C", u"\u0391", "7F 79 0C 01 00", "80 86 F3 FE FF 00"},
        {"U+0416 Cyrillic: S7938", u"\u0416", "7F 79 38 01 00", "80 86 C7 FE FF 00"},
        {"U+4E00 first CJK ideograph: S9F02", u"\u4E00", "7F 9F 02 01 00", "80 60 FD FE FF 00"},
        {"U+4F1A: SA03D", u"\u4F1A", "7F A0 3D 01 00", "80 5F C2 FE FF 00"},
        {"U+9FA5 last CJK ideograph: SF1B4", u"\u9FA5", "7F F1 B4 01 00", "80 0E 4B FE FF 00"},
        {"U+3042 hiragana: Z7F02,, (flag 3)", u"\u3042", "7F 7F 02 01 01 01 FF 02 80 FF 80 00",
         "80 80 FD FE FE FE 00 FD 7F 00 7F FF 00"},
        {"U+3041 small hiragana: Z7F02,,1 (flag 2)", u"\u3041", "7F 7F 02 01 01 01 A0 FF 02 80 FF 80 00",
         "80 80 FD FE FE FE 5F 00 FD 7F 00 7F FF 00"},
        {"U+30AC katakana: Z7F0A,3,", u"\u30AC", "7F 7F 0A 01 03 01 01 FF 02 80 FF 80 00",
         "80 80 F5 FE FC FE FE 00 FD 7F 00 7F FF 00"},
        {"U+FF71 half-width katakana: Z7F02,,", u"\uFF71", "7F 7F 02 01 01 01 FF 02 80 FF 80 00",
         "80 80 FD FE FE FE 00 FD 7F 00 7F FF 00"},
        {"U+AC00 first Hangul syllable: S8103", u"\uAC00", "7F 81 03 01 00", "80 7E FC FE FF 00"},
        {"U+D7A3 last Hangul syllable: SADC0", u"\uD7A3", "7F AD C0 01 00", "80 52 3F FE FF 00"},
        {"U+FF21 full-width A: S4A", u"\uFF21", "7F 4A 01 00", "80 B5 FE FF 00"},
        {"U+FF10 full-width 0: S36", u"\uFF10", "7F 36 01 00", "80 C9 FE FF 00"},
        {"U+3000 ideographic space: S7", u"\u3000", "7F 07 01 00", "80 F8 FE FF 00"},
        {"U+3002 ideographic full stop: S1D02", u"\u3002", "7F 1D 02 01 00", "80 E2 FD FE FF 00"},
        {"U+20AC euro sign: S35A1", u"\u20AC", "7F 35 A1 01 00", "80 CA 5E FE FF 00"},
        {"U+E000 private use: SE602", u"\uE000", "7F E6 02 01 00", "80 19 FD FE FF 00"},
        {"U+FFFF: X", u"\uFFFF", "7F 01 00", "80 FE FF 00"},
        {"U+2014 em dash: U8B", u"\u2014", "7F 01 01 01 01 80 07 06 8B 00", "80 FE FE FE FE 7F F8 F9 74 FF 00"},
        {"U+064B Arabic mark: UA0", u"\u064B", "7F 01 01 01 01 80 07 06 A0 00", "80 FE FE FE FE 7F F8 F9 5F FF 00"},
        {"U+0301 combining acute alone: PC", u"\u0301", "7F 01 0C 00", "80 FE F3 FF 00"},
        {"e + U+0301: S51, PC on the padding", u"e\u0301", "7F 51 01 0E 00", "80 AE FE F1 FF 00"},
        {"U+20000 surrogate pair", u"\U00020000", "7F B0 42 B4 F8 01 3F 3F 00", "80 4F BD 4B 07 FE C0 C0 FF 00"},
        {"Chinese name with Latin, an unprintable hyphen", u"会员 Li-2",
         "7F A0 3D A5 94 07 5E 59 3A 01 01 01 01 80 1B 06 82 00",
         "80 5F C2 5A 6B F8 A1 A6 C5 FE FE FE FE 7F E4 F9 7D FF 00"},
        {"flags packed three to a byte, trailing 3 dropped", u"ぁあぃいぅうガ",
         "7F 7F 02 7F 02 7F 03 7F 03 7F 04 7F 04 7F 0A 01 02 02 02 02 02 02 03 01 01 AE B8 FF 02 80 FF 80 00",
         "80 80 FD 80 FD 80 FC 80 FC 80 FB 80 FB 80 F5 FE FD FD FD FD FD FD FC FE FE 51 47 00 FD 7F 00 7F FF 00"},
        {"unprintable after extras: its place counts extra bytes", u"x\u01C4y\u2014",
         "7F 75 4F 78 76 01 02 02 14 01 01 01 80 17 06 8B 00",
         "80 8A B0 87 89 FE FD FD EB FE FE FE 7F E8 F9 74 FF 00"},
        {"unprintable after a leading modifier: the prefix does not count", u"\u0301\u2014",
         "7F 01 0C 01 01 01 80 07 06 8B 00", "80 FE F3 FE FE FE 7F F8 F9 74 FF 00"},
    };
    // Every case is checked in both directions from the same text, under its own trace label.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(keyOf(asc(ColumnType::Text), c.text), hexBytes(c.ascending));
        EXPECT_EQ(keyOf(desc(ColumnType::Text), c.text), hexBytes(c.descending));
    }
}

// One fixture index: its root page must be a single leaf, and columns lists the key columns in key
// order, with the type each exported field is parsed as.
struct IndexCase {
    const char* file;
    const char* table;
    uint32_t rootPage; // a single leaf page
    std::vector<std::pair<const char*, ColumnType>> columns;
};

KeyValue valueFromExport(const std::string& text, ColumnType type)
{
    // Text becomes UTF-16 for the encoder; every other type is parsed as a decimal integer, so
    // only text and integer columns fit these cases.
    if (type == ColumnType::Text)
        return utf8ToUtf16(text);
    return int64_t{std::stoll(text)};
}

// Every key on the page is the key of one of the table's rows as mdb-export reads them.
TEST(IndexKey, KeysOfExportedRowsAreTheKeysOnAccessPages)
{
    // Most cases take MSysObjects pages from several files and add user tables from two; the
    // password-protected file goes through the same steps as the rest.
    const std::vector<IndexCase> cases = {
        {"jackcess-empty-v2000.mdb", "MSysObjects", 7, {{"ParentId", ColumnType::Long}, {"Name", ColumnType::Text}}},
        {"jackcess-empty-v2000.mdb", "MSysObjects", 8, {{"Id", ColumnType::Long}}},
        {"jackcess-empty-v2003.mdb", "MSysObjects", 7, {{"ParentId", ColumnType::Long}, {"Name", ColumnType::Text}}},
        {"jackcess-indexTestV2003.mdb", "MSysObjects", 7, {{"ParentId", ColumnType::Long}, {"Name", ColumnType::Text}}},
        {"jackcess-indexTestV2003.mdb", "MSysObjects", 8, {{"Id", ColumnType::Long}}},
        {"jackcess-indexTestV2003.mdb", "Table1", 73, {{"otherfk1", ColumnType::Long}}},
        {"jackcess-indexTestV2003.mdb", "Table1", 74, {{"otherfk2", ColumnType::Long}}},
        {"jackcess-indexTestV2003.mdb", "Table3", 36, {{"id", ColumnType::Long}}},
        {"jackcess-test2V2003.mdb", "MSysObjects", 7, {{"ParentId", ColumnType::Long}, {"Name", ColumnType::Text}}},
        {"jackcess-test2V2003.mdb", "MSP_PROJECTS", 17, {{"PROJ_NAME", ColumnType::Text}}},
        {"jackcess-test2V2003.mdb", "MSP_PROJECTS", 62, {{"PROJ_ID", ColumnType::Long}}},
        {"jackcess-testUnicodeCompV2003.mdb", "MSysObjects", 7, {{"ParentId", ColumnType::Long}, {"Name", ColumnType::Text}}},
        {"mdbreader-V2003_with-password.mdb", "MSysObjects", 7, {{"ParentId", ColumnType::Long}, {"Name", ColumnType::Text}}},
    };
    for (const IndexCase& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.table + " page " + std::to_string(c.rootPage));
        const std::string file = mdbFixture(c.file);
        ASSERT_FALSE(file.empty()) << "fixture not found (TAOLIN_FIXTURES)";
        std::vector<std::string> names;
        std::vector<KeyColumn> columns;
        // Names drive the export's column selection and KeyColumns drive the encoding, both in the
        // same order, so row[i] pairs with c.columns[i].
        for (const auto& [name, type] : c.columns) {
            names.push_back(name);
            columns.push_back(asc(type));
        }
        const auto rows = exportColumns(file, c.table, names);
        ASSERT_FALSE(rows.empty()) << "mdb-export failed";

        std::vector<Bytes> expected;
        // The page is decoded in an immediately called lambda that returns the entries; it uses
        // EXPECT because gtest's ASSERT macros work only in functions returning void.
        for (const IndexEntry& entry : [&] {
                 IndexPage page;
                 EXPECT_TRUE(decodeIndexPage(pageOf(readWholeFile(file), c.rootPage), page));
                 return page.entries;
             }())
            expected.push_back(entry.key);
        std::vector<Bytes> encoded;
        // Each exported row's fields are converted by column type and encoded as one multi-column
        // key; a refusal stops the whole test.
        for (const auto& row : rows) {
            std::vector<KeyValue> values;
            for (size_t i = 0; i < row.size(); ++i)
                values.push_back(valueFromExport(row[i], c.columns[i].second));
            Bytes key;
            ASSERT_EQ(encodeKey(columns, values, key), KeyError::None);
            encoded.push_back(key);
        }
        // Page entries follow key order while exported rows follow table order, so both lists are
        // sorted and compared as multisets, with duplicate keys counted.
        std::sort(expected.begin(), expected.end());
        std::sort(encoded.begin(), encoded.end());
        EXPECT_EQ(encoded, expected);
    }
}

// Each case gives one column, one value and its full expected key, including NULLs of several
// types and an empty memo.
TEST(IndexKey, FixedTypesEncodeAsTheFormatDescribes)
{
    struct Case {
        KeyColumn column;
        KeyValue value;
        const char* bytes;
    };
    const std::vector<Case> cases = {
        // Worked examples of the format reference (Access-written keys).
        {asc(ColumnType::Long), int64_t{2}, "7F 80 00 00 02"},
        {asc(ColumnType::Long), int64_t{std::numeric_limits<int32_t>::min()}, "7F 00 00 00 00"},
        {desc(ColumnType::Long), int64_t{19}, "80 7F FF FF EC"},
        {asc(ColumnType::DateTime), fromBits(0x40E39585457FCF74), "7F C0 E3 95 85 45 7F CF 74"},
        // The same rules worked by hand for the other types and signs.
        {asc(ColumnType::Long), int64_t{-1}, "7F 7F FF FF FF"},
        {asc(ColumnType::Long), int64_t{0}, "7F 80 00 00 00"},
        {desc(ColumnType::Long), int64_t{-1}, "80 80 00 00 00"},
        {asc(ColumnType::Byte), int64_t{5}, "7F 05"},
        {desc(ColumnType::Byte), int64_t{5}, "80 FA"},
        {asc(ColumnType::Integer), int64_t{-2}, "7F 7F FE"},
        {desc(ColumnType::Integer), int64_t{300}, "80 7E D3"},
        {asc(ColumnType::Currency), int64_t{35000}, "7F 80 00 00 00 00 00 88 B8"},
        {desc(ColumnType::Currency), int64_t{-35000}, "80 80 00 00 00 00 00 88 B7"},
        {asc(ColumnType::Double), 1.0, "7F BF F0 00 00 00 00 00 00"},
        {asc(ColumnType::Double), -1.0, "7F 40 0F FF FF FF FF FF FF"},
        {desc(ColumnType::Double), 1.0, "80 40 0F FF FF FF FF FF FF"},
        {desc(ColumnType::Double), -1.0, "80 BF F0 00 00 00 00 00 00"},
        {asc(ColumnType::Double), 0.0, "7F 80 00 00 00 00 00 00 00"},
        {asc(ColumnType::Single), 1.5, "7F BF C0 00 00"},
        {desc(ColumnType::Single), -2.0, "80 C0 00 00 00"},
        {asc(ColumnType::DateTime), -1.25, "7F 40 0B FF FF FF FF FF FF"},
        {asc(ColumnType::Boolean), true, "7F 00"},
        {asc(ColumnType::Boolean), false, "7F FF"},
        {desc(ColumnType::Boolean), true, "80 FF"},
        {desc(ColumnType::Boolean), std::monostate{}, "80 00"}, // a NULL yes/no is false
        {asc(ColumnType::Long), std::monostate{}, "00"},
        {desc(ColumnType::Double), std::monostate{}, "FF"},
        {asc(ColumnType::Text), std::monostate{}, "00"},
        // Text beyond the fixtures: descending, case, trailing spaces, apostrophe.
        {asc(ColumnType::Text), std::u16string(u"a"), "7F 4A 01 00"},
        {asc(ColumnType::Text), std::u16string(u"ABC  "), "7F 4A 4C 4D 01 00"},
        {desc(ColumnType::Text), std::u16string(u"a"), "80 B5 FE FF 00"},
        {asc(ColumnType::Text), std::u16string(u"O'B"), "7F 64 4C 01 01 01 01 80 0B 06 80 00"},
        {asc(ColumnType::Memo), std::u16string(u""), "7F 01 00"},
    };
    // The expected hex doubles as the trace label, so a failure names its case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(keyOf(c.column, c.value), hexBytes(c.bytes));
    }
}

// Keys of increasing values must increase (ascending) or decrease (descending) in the
// order entries are compared, with NULL first (ascending) or last (descending).
TEST(IndexKey, KeysSortLikeTheirValues)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Each series lists values in increasing order with NULL (monostate) first; Boolean has no
    // NULL and lists true before false, matching its 7F 00 and 7F FF keys above.
    const std::vector<std::pair<ColumnType, std::vector<KeyValue>>> series = {
        {ColumnType::Byte, {std::monostate{}, int64_t{0}, int64_t{1}, int64_t{127}, int64_t{128}, int64_t{255}}},
        {ColumnType::Integer, {std::monostate{}, int64_t{-32768}, int64_t{-256}, int64_t{-1}, int64_t{0}, int64_t{1}, int64_t{255}, int64_t{32767}}},
        {ColumnType::Long, {std::monostate{}, int64_t{INT32_MIN}, int64_t{-65536}, int64_t{-1}, int64_t{0}, int64_t{1}, int64_t{INT32_MAX}}},
        {ColumnType::Currency, {std::monostate{}, int64_t{INT64_MIN}, int64_t{-10000}, int64_t{0}, int64_t{1}, int64_t{INT64_MAX}}},
        {ColumnType::Single, {std::monostate{}, -inf, -1e30, -1.5, -1e-30, 0.0, 1e-30, 0.25, 1.0, 3e38, inf}},
        {ColumnType::Double, {std::monostate{}, -inf, -1e300, -2.0, -1.0, -0.5, 0.0, 1e-300, 0.5, 1.0, 1e300, inf}},
        {ColumnType::DateTime, {std::monostate{}, -657434.0, -1.25, 0.0, 0.5, 36526.75, 2958465.99}},
        {ColumnType::Boolean, {true, false}},
        {ColumnType::Text, {std::monostate{}, std::u16string(u""), std::u16string(u"1"), std::u16string(u"9"),
                               std::u16string(u"a"), std::u16string(u"ab"), std::u16string(u"b"), std::u16string(u"z")}},
    };
    for (const auto& [type, values] : series) {
        // Every series is run in both directions over the same values, so descending keys must
        // sort in exactly the reverse order.
        for (bool ascending : {true, false}) {
            SCOPED_TRACE(std::to_string(int(type)) + (ascending ? " ascending" : " descending"));
            const KeyColumn column{type, ascending, kGeneralLegacySortOrder};
            for (size_t i = 1; i < values.size(); ++i) {
                const Bytes lower = keyOf(column, values[i - 1]);
                const Bytes higher = keyOf(column, values[i]);
                // Row ids are left empty so only the keys decide; the check demands exactly -1 or
                // 1 from each neighbouring pair, not just the sign.
                const int order = compareIndexEntries(lower, {}, higher, {});
                EXPECT_EQ(order, ascending ? -1 : 1) << "between values " << i - 1 << " and " << i;
            }
        }
    }
}

TEST(IndexKey, TextIsCutAt255CharactersAndIgnoresCase)
{
    const KeyColumn column = asc(ColumnType::Text);
    // 300 x's match 255 while 254 differ, which pins the cut to exactly 255 characters.
    EXPECT_EQ(keyOf(column, std::u16string(300, u'x')), keyOf(column, std::u16string(255, u'x')));
    EXPECT_NE(keyOf(column, std::u16string(255, u'x')), keyOf(column, std::u16string(254, u'x')));
    // Case is folded but the umlaut is kept: Müller equals MÜLLER and differs from Muller.
    EXPECT_EQ(keyOf(column, std::u16string(u"Müller")), keyOf(column, std::u16string(u"MÜLLER")));
    EXPECT_NE(keyOf(column, std::u16string(u"Muller")), keyOf(column, std::u16string(u"Müller")));
}

TEST(IndexKey, RefusesWhatItCannotEncodeExactly)
{
    struct Case {
        KeyColumn column;
        KeyValue value;
        KeyError error;
    };
    // Sort orders other than the General legacy one are refused whatever the value, even a NULL.
    const SortOrder chinesePrc{2052, 0};
    const SortOrder generalNew{1033, 1};
    // Refusals come in four kinds: the sort order, the column type, a number outside the type's
    // range (Byte 0 to 255, Integer up to 32767, Long within int32), and a value of the wrong kind
    // for the column.
    const std::vector<Case> cases = {
        {{ColumnType::Text, true, chinesePrc}, std::u16string(u"abc"), KeyError::UnsupportedSortOrder},
        {{ColumnType::Memo, true, generalNew}, std::monostate{}, KeyError::UnsupportedSortOrder},
        {{ColumnType(0x09), true, {}}, std::monostate{}, KeyError::UnsupportedType},  // binary
        {{ColumnType(0x0F), true, {}}, std::monostate{}, KeyError::UnsupportedType},  // GUID
        {{ColumnType(0x10), true, {}}, int64_t{1}, KeyError::UnsupportedType},        // decimal
        {asc(ColumnType::Byte), int64_t{256}, KeyError::ValueOutOfRange},
        {asc(ColumnType::Byte), int64_t{-1}, KeyError::ValueOutOfRange},
        {asc(ColumnType::Integer), int64_t{32768}, KeyError::ValueOutOfRange},
        {asc(ColumnType::Long), int64_t{int64_t{INT32_MAX} + 1}, KeyError::ValueOutOfRange},
        {asc(ColumnType::Long), std::u16string(u"1"), KeyError::WrongValueKind},
        {asc(ColumnType::Double), int64_t{1}, KeyError::WrongValueKind},
        {asc(ColumnType::Text), int64_t{1}, KeyError::WrongValueKind},
        {asc(ColumnType::Boolean), 1.0, KeyError::WrongValueKind},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(describeKeyError(c.error));
        // The key starts with two bytes, so the check below can show that a refused column neither
        // writes nor truncates anything.
        Bytes key = {0x7F, 0x80};
        EXPECT_EQ(appendKeyColumn(key, c.column, c.value), c.error);
        EXPECT_EQ(key, (Bytes{0x7F, 0x80})) << "a refused column must not leave bytes behind";
    }

    // A multi-column key fails as a whole, and so does a value count that does not match.
    const std::vector<KeyColumn> columns = {asc(ColumnType::Long), asc(ColumnType::Text)};
    const std::vector<KeyColumn> otherOrder = {asc(ColumnType::Long), {ColumnType::Text, true, chinesePrc}};
    // encodeKey gets a non-empty buffer and leaves it empty after the Text column's refusal, so a
    // failing key keeps none of the Long column's bytes either.
    Bytes key = {1, 2, 3};
    EXPECT_EQ(encodeKey(otherOrder, std::vector<KeyValue>{int64_t{1}, std::u16string(u"Мир")}, key),
              KeyError::UnsupportedSortOrder);
    EXPECT_TRUE(key.empty());
    // A value count unlike the column count is its own error.
    EXPECT_EQ(encodeKey(columns, std::vector<KeyValue>{int64_t{1}}, key), KeyError::ColumnCountMismatch);
    EXPECT_EQ(encodeKey(columns, std::vector<KeyValue>{int64_t{1}, std::u16string(u"ab")}, key), KeyError::None);
    // The successful key is the Long column's bytes followed by the Text column's, with nothing
    // left from the earlier calls.
    EXPECT_EQ(key, hexBytes("7F 80 00 00 01 7F 4A 4C 01 00"));
}

TEST(IndexKey, EntriesCompareByKeyThenRow)
{
    // a is a one-letter key, ab extends it and prefix is a cut-short a; the braces are row ids.
    const Bytes a = hexBytes("7F 4A 01 00");
    const Bytes ab = hexBytes("7F 4A 4C 01 00");
    const Bytes prefix = hexBytes("7F 4A");
    // The key decides before the row id, even when the lesser key carries the larger id {9, 9}.
    EXPECT_LT(compareIndexEntries(a, {9, 9}, ab, {1, 0}), 0);
    EXPECT_LT(compareIndexEntries(prefix, {9, 9}, a, {1, 0}), 0); // shorter prefix first
    EXPECT_LT(compareIndexEntries(a, {1, 7}, a, {2, 0}), 0);      // same key: page decides
    EXPECT_LT(compareIndexEntries(a, {2, 0}, a, {2, 1}), 0);      // then the row
    EXPECT_EQ(compareIndexEntries(a, {2, 1}, a, {2, 1}), 0);
    // Swapping the operands gives a positive result.
    EXPECT_GT(compareIndexEntries(ab, {1, 0}, a, {9, 9}), 0);
}

} // namespace
} // namespace jet
