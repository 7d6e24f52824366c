/*
 * Checks console's three access predicates against a table of permission and department pairs.
 * SCOPED_TRACE names the pair of a failing row. The rows show that only the exact permission 全部
 * gives administrator, and that the group answers follow the department alone: com gives both
 * groups, a gives A, b gives B.
 */
#include "console/AccessRules.h"

#include <gtest/gtest.h>

namespace {

// One table row: the two member fields, then the three expected answers.
struct Case {
    const char* permission;
    const char* department;
    bool administrator;
    bool groupA;
    bool groupB;
};

// Whole-field, byte-exact comparisons: case, blanks and look-alike characters all count.
const Case kCases[] = {
    {"全部", "com", true, true, true},
    {"全部", "x", true, false, false},
    {"全部", "a", true, true, false},
    {"全部", "b", true, false, true},
    {"全部 ", "b", false, false, true},
    {" 全部", "", false, false, false},
    {"全", "COM", false, false, false},
    {"成员", "A", false, false, false},
    {"成员", "a ", false, false, false},
    {"成员", " b", false, false, false},
    {"成员", "B", false, false, false},
    {"成员", "ａ", false, false, false}, // full-width a
    {"成员", "co", false, false, false},
    {"成员", "com ", false, false, false},
    {"", "", false, false, false},
};

TEST(AccessRulesTest, CompareWholeFieldsByteForByte)
{
    for (const Case& c : kCases) {
        // A fresh member for each row, so no field carries over from the previous row.
        app::CurrentMember member;
        member.permission = QString::fromUtf8(c.permission);
        member.department = QString::fromUtf8(c.department);
        SCOPED_TRACE(std::string("permission '") + c.permission + "' department '" + c.department + "'");
        EXPECT_EQ(console::isAdministrator(member), c.administrator);
        EXPECT_EQ(console::isGroupA(member), c.groupA);
        EXPECT_EQ(console::isGroupB(member), c.groupB);
    }
}

} // namespace
