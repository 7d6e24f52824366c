#pragma once
// The database side of the sign-in: the selection of the member's row, the four texts
// read from it, and the sign-in count. LoginWindow runs them and talks to the user.
#include "db/RecordSet.h"

#include <QString>
#include <string>

namespace db {

// "select * from MirtUser where 登陆帐号='account' and 密码='password'" as GBK, both typed
// texts as quoted literals (an apostrophe doubled), so whatever is typed can only ever
// be compared, never run. The engine compares the texts without regard to letter case.
std::string memberSelection(const QString& account, const QString& password);

// 级别, 姓名, 所属部门 and 岗位权限 of the cursor's current row.
struct MemberTexts {
    QString level;
    QString name;
    QString department;
    QString permission;
};
MemberTexts readMemberTexts(const RecordSet& records);

// Raises 登陆次数 of the current row by one (an empty count reads as 0) and commits it.
// False when the count could not be written; the sign-in goes on regardless.
bool countSignIn(RecordSet& records);

} // namespace db
