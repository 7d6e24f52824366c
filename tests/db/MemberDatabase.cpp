/*
 * Builds the database the write tests open: parses kSchema into table specs, sets the test
 * password, and fills rows into three of the four tables by their place in the parsed list. It
 * then hands the whole to the engine's file writer. An empty returned string means the file was
 * written; a schema or write failure returns the engine's message instead.
 */
#include "MemberDatabase.h"

#include "jet/FileCreator.h"
#include "jet/SchemaParser.h"

namespace dbtest {

namespace {

// The indices used below follow the order of these statements: 0 MirtUser, 1 ansa, 2 ansb (left
// without rows), 3 Kinds. Reordering the statements moves the rows into other tables.
const char* const kSchema = R"(
CREATE TABLE MirtUser (登陆帐号 TEXT(50), 密码 TEXT(50), 级别 TEXT(50), 姓名 TEXT(50),
  所属部门 TEXT(50), 岗位权限 TEXT(50), 登陆次数 LONG);
CREATE TABLE ansa (项目 TEXT(255), 提出日期 DATETIME, 数字代号 TEXT(50), 部门代号 DOUBLE, 确定 BIT,
  提出人 TEXT(50), 分类 TEXT(50), 详细 MEMO);
CREATE TABLE ansb (项目 TEXT(255), 提出日期 DATETIME, 数字代号 TEXT(50), 部门代号 DOUBLE, 确定 BIT,
  提出人 TEXT(50), 分类 TEXT(50), 详细 MEMO);
CREATE TABLE Kinds (B BYTE, S SHORT, L LONG, F SINGLE, D DOUBLE, C CURRENCY, T DATETIME, Y BIT,
  X TEXT(2), M MEMO, N BINARY(4));
)";

using jet::Value;

Value text(const char16_t* t)
{
    return Value(std::u16string(t));
}

// Seven values in MirtUser's column order; the count is a Value, so a row can carry NULL there.
std::vector<Value> member(const char16_t* account, const char16_t* password, const char16_t* level,
                          const char16_t* name, const char16_t* department, const char16_t* permission,
                          Value count)
{
    return {text(account), text(password), text(level), text(name), text(department), text(permission), count};
}

} // namespace

std::string writeMemberDatabase(const QString& path)
{
    auto tables = jet::parseSchema(kSchema);
    if (!tables)
        return tables.error();
    jet::NewDatabase database;
    database.password = kTestPassword.toStdU16String();
    for (jet::TableSpec& table : tables.value())
        database.tables.push_back({std::move(table), {}, 0});

    // The third row holds empty texts and the fourth seven NULLs (default Values); sign-in
    // matching tells the two apart.
    database.tables[0].rows = {
        member(u"admin", u"admin123", u"社长", u"陈林", u"com", u"全部", Value(int32_t{12})),
        member(u"alice", u"alice123", u"组长", u"李安", u"a", u"成员", Value()),
        member(u"", u"", u"", u"", u"", u"", Value(int32_t{0})),
        std::vector<Value>(7),
    };
    database.tables[1].rows = {
        {text(u"社刊第三期排版"), Value(jet::DateTime{46303.5}), text(u"KA-031"), Value(2.5), Value(true),
         text(u"李安"), text(u"出版"), text(u"封面与目录已定稿。\r\n正文待校对。")},
        {text(u"秋季读书会场地"), Value(), text(u"HD-112"), Value(1.0 / 3), Value(false), text(u"王博"),
         text(u"活动"), Value()},
    };
    // Currency counts ten-thousandths: 35000 reads back as 3.50.
    database.tables[3].rows = {
        {Value(uint8_t{7}), Value(int16_t{-7}), Value(int32_t{70000}), Value(1.5f), Value(2.25),
         Value(jet::Currency{35000}), Value(jet::DateTime{43322.5}), Value(true), text(u"ab"), text(u"memo"),
         Value(jet::Bytes{1, 2})},
        {Value(), Value(), Value(), Value(), Value(), Value(), Value(), Value(false), Value(), Value(), Value()},
    };
    auto written = jet::writeDatabaseFile(path.toStdU16String(), database);
    return written ? std::string() : written.error();
}

} // namespace dbtest
