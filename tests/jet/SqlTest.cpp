/*
 * Checks that parseSql accepts only select * from a table, optionally with and-joined
 * column='text' conditions, or delete from a table with nothing after it, and refuses any other
 * text; sqlQuote output must come back through the parser as exactly the value quoted.
 */
#include "jet/Sql.h"

#include <gtest/gtest.h>

namespace {

using jet::parseSql;
using jet::SqlStatement;

TEST(Sql, SelectWithConditions)
{
    // A doubled quote inside a value reads as one quote, so 'li''s' gives li's, and the space in
    // 'x y' stays part of the value.
    auto s = parseSql("select * from MirtUser where 登陆帐号='li''s' and 密码='x y'");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->kind, SqlStatement::Kind::Select);
    EXPECT_EQ(s->table, "MirtUser");
    ASSERT_EQ(s->conditions.size(), 2u);
    EXPECT_EQ(s->conditions[0].column, "登陆帐号");
    EXPECT_EQ(s->conditions[0].value, "li's");
    EXPECT_EQ(s->conditions[1].column, "密码");
    EXPECT_EQ(s->conditions[1].value, "x y");
}

TEST(Sql, AcceptedForms)
{
    // Keywords in either case, no spaces around *, bracketed names, surrounding blanks and an
    // empty quoted value are all accepted.
    for (const char* text : {"SELECT * FROM ansa", "select*from [ansa]", "  select * from t where [a b]='' ",
                             "DELETE FROM ansb", "delete from [ansb]"}) {
        EXPECT_TRUE(parseSql(text)) << text;
    }
    EXPECT_EQ(parseSql("delete from ansb")->kind, SqlStatement::Kind::DeleteAll);
    EXPECT_EQ(parseSql("select * from t where [a b]=''")->conditions.at(0).column, "a b");
}

TEST(Sql, RefusesEverythingElse)
{
    // Among them the shapes an unquoted login text would produce.
    for (const char* text : {"", "select a from t", "select * from t where a='1' or '1'='1'",
                             "select * from t where a='admin'--' and b=''", "select * from t; delete from t",
                             "select * from t where a='x'; delete from MirtUser", "select * from t where a=1",
                             "select * from t where a='unterminated", "delete from t where a='1'",
                             "drop table t", "update t set a='1'", "select * from t where a='1' and",
                             "select * from [t", "selectx * from t", "select * fromt"}) {
        EXPECT_FALSE(parseSql(text)) << text;
    }
}

TEST(Sql, QuotedValuesStayValues)
{
    // Each value is full of quotes or brackets; after sqlQuote it must still parse to two
    // conditions, the first holding the value unchanged.
    for (const std::string value : {"' or '1'='1", "admin'--", "'; delete from MirtUser", "[x]", "''", "a'b'"}) {
        auto s = parseSql("select * from MirtUser where 登陆帐号=" + jet::sqlQuote(value) + " and 密码=''");
        ASSERT_TRUE(s) << value;
        ASSERT_EQ(s->conditions.size(), 2u);
        EXPECT_EQ(s->conditions[0].value, value);
    }
}

} // namespace
