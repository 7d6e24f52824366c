#include "platform/IniFile.h"

#include "platform/FileStore.h"
#include "platform/Gbk.h"
#include "support/HeapMeter.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace platform;

std::string gbk(const char16_t* text)
{
    return toGbk(QString::fromUtf16(text));
}

class IniFileTest : public ::testing::Test {
protected:
    std::string read(const std::string& section, const std::string& key) const
    {
        return readIniValue(file, section, key);
    }
    bool write(const std::string& section, const std::string& key, const std::string& value)
    {
        return writeIniValue(file, section, key, value);
    }
    std::string contents() const { return readWholeFile(file).value_or("<missing>"); }
    void setContents(const std::string& bytes) { ASSERT_TRUE(writeWholeFile(file, bytes)); }

    QTemporaryDir folder;
    QString file = folder.filePath("setup_files.ini");
};

TEST_F(IniFileTest, AFreshFileGetsTheCommonLayout)
{
    ASSERT_TRUE(write("info", "whois", gbk(u"张三")));
    ASSERT_TRUE(write("info", "tile", ""));
    ASSERT_TRUE(write("info", "inf", gbk(u"第一行\r\n第二行")));
    EXPECT_EQ(contents(), gbk(u"[info]\r\nwhois=张三\r\ntile=\r\ninf=第一行\r\n第二行\r\n"));

    EXPECT_EQ(read("info", "whois"), gbk(u"张三"));
    EXPECT_EQ(read("info", "tile"), "");
    EXPECT_EQ(read("info", "inf"), gbk(u"第一行")); // a line break ends the value
}

TEST_F(IniFileTest, MissingFileSectionOrKeyReadsEmpty)
{
    EXPECT_EQ(read("Setup", "updata"), "");
    EXPECT_FALSE(QFile::exists(file)); // reading never creates the file
    setContents("[Setup]\r\nupdata=true\r\n[Other]\r\nnoinf=true\r\n");
    EXPECT_EQ(read("Setup", "noinf"), "");
    EXPECT_EQ(read("Missing", "updata"), "");
    EXPECT_EQ(read("Other", "noinf"), "true");
    EXPECT_EQ(readIniValue(folder.path(), "Setup", "updata"), ""); // a folder, not a file
}

TEST_F(IniFileTest, LeadingControlCharactersAreSkippedAndEmptyNamesReadNothing)
{
    setContents("[Setup]\r\nupdata=true\r\n");
    EXPECT_EQ(readIniValue(" \t" + file, "\x01 Setup", "\n\r updata"), "true");
    EXPECT_EQ(read("Setup", " \t\x1f"), "");
    EXPECT_EQ(read("", "updata"), "");
    EXPECT_EQ(read(std::string("\0Setup", 6), "updata"), ""); // a text ends at a zero byte
    EXPECT_EQ(readIniValue(" ", "Setup", "updata"), "");
}

TEST_F(IniFileTest, NamesMatchInEitherCaseValuesStayExact)
{
    setContents("[setup]\r\nHaveInf=TRUE\r\n");
    EXPECT_EQ(read("SETUP", "haveinf"), "TRUE");
    ASSERT_TRUE(write("Setup", "HAVEINF", "true"));
    EXPECT_EQ(contents(), "[setup]\r\nHAVEINF=true\r\n");
}

// In GBK a character's second byte may be an ASCII letter or "]"; such bytes are part
// of the character and neither match a letter in another case nor end a section name.
TEST_F(IniFileTest, TrailBytesAreNotAsciiCharacters)
{
    const std::string lowerTrail = "k\x81\x61";  // 0x81 0x61: one character
    const std::string upperTrail = "k\x81\x41";  // 0x81 0x41: another character
    const std::string bracketTrail = "s\x81\x5D"; // ends in 0x5D, the byte of "]"
    ASSERT_TRUE(write(bracketTrail, lowerTrail, "1"));
    ASSERT_TRUE(write(bracketTrail, upperTrail, "2"));
    EXPECT_EQ(read(bracketTrail, lowerTrail), "1");
    EXPECT_EQ(read(bracketTrail, upperTrail), "2");
    EXPECT_EQ(read("s\x81", lowerTrail), "");
    EXPECT_EQ(contents(), "[" + bracketTrail + "]\r\n" + lowerTrail + "=1\r\n" + upperTrail
                              + "=2\r\n");
}

TEST_F(IniFileTest, ReplacingAKeyKeepsEveryOtherByte)
{
    const std::string before = gbk(u"; 设置\r\n"
                                   u"[Setup]\r\n"
                                   u"updata=true\n"
                                   u"  haveinf = true  \r\n"
                                   u"theinf=旧公告\r\n"
                                   u"\r\n"
                                   u"[Other]\r\n"
                                   u"theinf=keep\r\n"
                                   u"noinf=false");
    setContents(before);
    ASSERT_TRUE(write("Setup", "theinf", gbk(u"新公告")));
    ASSERT_TRUE(write("Setup", "haveinf", "false"));
    ASSERT_TRUE(write("Other", "noinf", "true"));
    EXPECT_EQ(contents(), gbk(u"; 设置\r\n"
                              u"[Setup]\r\n"
                              u"updata=true\n"
                              u"haveinf=false\r\n"
                              u"theinf=新公告\r\n"
                              u"\r\n"
                              u"[Other]\r\n"
                              u"theinf=keep\r\n"
                              u"noinf=true"));
    EXPECT_EQ(read("Setup", "haveinf"), "false");
}

TEST_F(IniFileTest, NewKeysAndSectionsAreAddedWhereTheyBelong)
{
    setContents("[Setup]\r\nupdata=true\r\n\r\n[Other]\r\na=1");
    ASSERT_TRUE(write("Setup", "noinf", "true"));
    ASSERT_TRUE(write("Other", "b", "2"));
    ASSERT_TRUE(write("info", "whois", "x"));
    EXPECT_EQ(contents(), "[Setup]\r\nupdata=true\r\nnoinf=true\r\n\r\n"
                          "[Other]\r\na=1\r\nb=2\r\n[info]\r\nwhois=x\r\n");
}

TEST_F(IniFileTest, BlanksAroundKeysAndValuesAreNotPartOfThem)
{
    setContents("[ Setup ]\r\n\tupdata \t=  true \r\n");
    EXPECT_EQ(read("Setup", "updata"), "true");
    EXPECT_EQ(read("Setup", "updata  "), "true");
}

TEST_F(IniFileTest, TheFirstSectionAndKeyOfAName)
{
    setContents("[Setup]\r\na=1\r\na=2\r\n[Setup]\r\na=3\r\nb=4\r\n");
    EXPECT_EQ(read("Setup", "a"), "1");
    EXPECT_EQ(read("Setup", "b"), "");
    ASSERT_TRUE(write("Setup", "a", "5"));
    EXPECT_EQ(contents(), "[Setup]\r\na=5\r\na=2\r\n[Setup]\r\na=3\r\nb=4\r\n");
}

TEST_F(IniFileTest, LongValuesAreCutAtTheReadLimit)
{
    const std::string ascii(kIniValueLimit + 100, 'x');
    ASSERT_TRUE(write("Setup", "theinf", ascii));
    EXPECT_EQ(contents(), "[Setup]\r\ntheinf=" + ascii + "\r\n"); // written whole
    EXPECT_EQ(read("Setup", "theinf"), ascii.substr(0, kIniValueLimit));

    // 10239 is odd, so a text of Chinese characters is cut before the one it would split.
    std::string chinese;
    while (chinese.size() < kIniValueLimit + 10)
        chinese += gbk(u"陶");
    ASSERT_TRUE(write("Setup", "theinf", chinese));
    EXPECT_EQ(read("Setup", "theinf"), chinese.substr(0, kIniValueLimit - 1));

    const std::string exact(kIniValueLimit, 'y');
    ASSERT_TRUE(write("Setup", "theinf", exact));
    EXPECT_EQ(read("Setup", "theinf"), exact);
}

TEST_F(IniFileTest, ValuesEndAtTheirFirstLineBreak)
{
    const std::pair<std::string, std::string> cases[] = {
        {"one\r\ntwo", "one"}, {"one\ntwo", "one"}, {"one\rtwo", "one"}, {"\r\ntwo", ""},
        {std::string("one\0two", 7), "one"},
    };
    for (const auto& [value, firstLine] : cases) {
        ASSERT_TRUE(write("Setup", "theinf", value));
        EXPECT_EQ(read("Setup", "theinf"), firstLine);
        ASSERT_TRUE(write("Setup", "after", "still here"));
        EXPECT_EQ(read("Setup", "after"), "still here");
    }
}

TEST_F(IniFileTest, WritesThatWouldBreakTheFileAreRefused)
{
    setContents("[Setup]\r\nupdata=true\r\n");
    const std::pair<std::string, std::string> cases[] = {
        {"", "key"}, {"Setup", ""}, {" ", "key"}, {"Se]tup", "key"}, {"Se\ntup", "key"},
        {"Setup", "a=b"}, {"Setup", "a\r\nb"}, {"Setup", "[key"}, {"Setup", ";key"},
        {"\xD6", "v"}, // a lone lead byte would take the "]" of "[\xD6]" as its trail byte (found by fuzzing)
    };
    for (const auto& [section, key] : cases)
        EXPECT_FALSE(write(section, key, "v")) << section << "/" << key;
    EXPECT_FALSE(writeIniValue("", "Setup", "updata", "v"));
    EXPECT_FALSE(writeIniValue(folder.filePath("missing/setup_files.ini"), "Setup", "a", "v"));
    EXPECT_EQ(contents(), "[Setup]\r\nupdata=true\r\n");
}

TEST_F(IniFileTest, WritingSkipsLeadingControlCharactersAsReadingDoes)
{
    ASSERT_TRUE(writeIniValue(" " + file, " Setup", "\tupdata", "true"));
    EXPECT_EQ(contents(), "[Setup]\r\nupdata=true\r\n");
}

TEST_F(IniFileTest, AFileThatCannotBeReadIsNotOverwritten)
{
    ASSERT_TRUE(QDir(folder.path()).mkdir("setup_files.ini"));
    EXPECT_FALSE(write("Setup", "updata", "true"));
    EXPECT_TRUE(QFileInfo(file).isDir());
}

// Files are read in pieces of 64 KiB: a line end split between two pieces is still one
// line end, and a lone CR at the end of a piece is one too.
TEST_F(IniFileTest, LineEndsBetweenReadPiecesCountOnce)
{
    const size_t piece = 64 * 1024;
    for (const std::string end : {"\r\n", "\r", "\n"}) {
        SCOPED_TRACE(end == "\r" ? "CR" : end == "\n" ? "LF" : "CR LF");
        const std::string filler = "; " + std::string(piece - 3, 'x'); // its CR is the piece's last byte
        setContents(filler + end + "[Setup]" + end + "updata=true" + end + "noinf=false");
        EXPECT_EQ(read("Setup", "updata"), "true");
        ASSERT_TRUE(write("Setup", "updata", "TRUE"));
        ASSERT_TRUE(write("Setup", "haveinf", "false"));
        EXPECT_EQ(contents(), filler + end + "[Setup]" + end + "updata=TRUE" + end + "noinf=false\r\nhaveinf=false\r\n");
    }
}

// A hostile local file, made only of line ends or of one endless line, costs the reader
// and the writer the same small memory as an ordinary one; the writer keeps every byte.
TEST_F(IniFileTest, HugeFilesAreReadAndWrittenInBoundedMemory)
{
    for (const std::string& bulk : {std::string(2 << 20, '\n'), "; " + std::string(8 << 20, 'x') + "\r\n"}) {
        setContents(bulk + "[Setup]\r\nupdata=true\r\n");
        testsupport::HeapMeter meter;
        EXPECT_EQ(read("Setup", "updata"), "true");
        EXPECT_EQ(read("Setup", "missing"), "");
        ASSERT_TRUE(write("Setup", "haveinf", "true"));
        EXPECT_LT(meter.peakGrowth(), 1 << 20);
        EXPECT_TRUE(contents() == bulk + "[Setup]\r\nupdata=true\r\nhaveinf=true\r\n");
    }
}

// Only the first 64 KiB of a line are looked at: a value still reads as its first
// kIniValueLimit bytes, and the line is written back whole.
TEST_F(IniFileTest, ALongLineKeepsItsBytes)
{
    const std::string value(200 * 1024, 'v');
    setContents("[Setup]\r\ntheinf=" + value + "\r\nupdata=true\r\n");
    EXPECT_EQ(read("Setup", "theinf"), value.substr(0, kIniValueLimit));
    EXPECT_EQ(read("Setup", "updata"), "true");
    ASSERT_TRUE(write("Setup", "updata", "x"));
    EXPECT_TRUE(contents() == "[Setup]\r\ntheinf=" + value + "\r\nupdata=x\r\n");
}

} // namespace
