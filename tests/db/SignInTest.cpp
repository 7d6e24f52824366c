// The member selection: whatever is typed reaches the engine as two compared texts.
#include "db/SignIn.h"
#include "jet/Sql.h"
#include "platform/Gbk.h"

#include <gtest/gtest.h>

namespace {

TEST(SignInTest, TypedTextsAreOnlyEverLiterals)
{
    // Each text is tried as both account and password, so 12 texts give 144 pairs. They include
    // quotes, comment markers, brackets, a backslash and Chinese.
    const char* const typed[] = {"alice", "", "' or '1'='1", "admin'--", "'; delete from MirtUser", "[MirtUser]",
                                 "\"x\"", "'", "''", "张三'丰", "a' and 密码='b", "x\\'"};
    for (const char* account : typed) {
        for (const char* password : typed) {
            SCOPED_TRACE(std::string(account) + " / " + password);
            const std::string statement =
                db::memberSelection(QString::fromUtf8(account), QString::fromUtf8(password));
            // The statement is GBK bytes, decoded back and parsed by the engine's own parser.
            // Passing means each typed text came out as exactly one literal in its expected
            // column.
            const auto parsed = jet::parseSql(platform::fromGbk(statement).toStdString());
            ASSERT_TRUE(parsed);
            EXPECT_EQ(parsed->kind, jet::SqlStatement::Kind::Select);
            EXPECT_EQ(parsed->table, "MirtUser");
            ASSERT_EQ(parsed->conditions.size(), 2u);
            EXPECT_EQ(parsed->conditions[0].column, "登陆帐号");
            EXPECT_EQ(parsed->conditions[0].value, account);
            EXPECT_EQ(parsed->conditions[1].column, "密码");
            EXPECT_EQ(parsed->conditions[1].value, password);
        }
    }
}

TEST(SignInTest, StatementAsTheEngineIsSentIt)
{
    // A single quote is doubled inside the literal, so o'neil becomes 'o''neil'.
    EXPECT_EQ(platform::fromGbk(db::memberSelection("o'neil", "x")).toStdString(),
              "select * from MirtUser where 登陆帐号='o''neil' and 密码='x'");
}

} // namespace
