#include "db/SignIn.h"

#include "db/Schema.h"
#include "jet/Sql.h"
#include "platform/Gbk.h"

#include <limits>

namespace db {

namespace {

QString fieldText(const RecordSet& records, std::u16string_view field)
{
    std::string text;
    records.readText(field, text);
    return platform::fromGbk(text);
}

} // namespace

std::string memberSelection(const QString& account, const QString& password)
{
    // A GBK trail byte is never an apostrophe, so quoting the GBK bytes is sound.
    return "select * from " + std::string(schema::kMemberTable) + " where " +
           platform::toGbk(QString::fromUtf16(schema::kMemberAccount)) + "=" +
           jet::sqlQuote(platform::toGbk(account)) + " and " +
           platform::toGbk(QString::fromUtf16(schema::kMemberPassword)) + "=" +
           jet::sqlQuote(platform::toGbk(password));
}

MemberTexts readMemberTexts(const RecordSet& records)
{
    MemberTexts member;
    member.level = fieldText(records, schema::kMemberLevel);
    member.name = fieldText(records, schema::kMemberName);
    member.department = fieldText(records, schema::kMemberDepartment);
    member.permission = fieldText(records, schema::kMemberPermission);
    return member;
}

bool countSignIn(RecordSet& records)
{
    int32_t count = 0;
    records.readInteger(schema::kMemberSignInCount, count);
    // A count at the top of its range stays there rather than wrapping round.
    if (count == std::numeric_limits<int32_t>::max())
        return false;
    return records.writeInteger(schema::kMemberSignInCount, count + 1) && records.update();
}

} // namespace db
