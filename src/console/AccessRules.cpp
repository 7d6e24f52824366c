#include "console/AccessRules.h"

namespace console {

namespace {

const QString kAllRights = QStringLiteral("全部");
const QString kGroupA = QStringLiteral("a");
const QString kGroupB = QStringLiteral("b");
const QString kBothGroups = QStringLiteral("com");

} // namespace

// QString equality is code-unit equality; for the texts GBK holds it is the same answer
// as comparing the GBK bytes (see ProcessState.h).
bool isAdministrator(const app::CurrentMember& member) { return member.permission == kAllRights; }

bool isGroupA(const app::CurrentMember& member)
{
    return member.department == kGroupA || member.department == kBothGroups;
}

bool isGroupB(const app::CurrentMember& member)
{
    return member.department == kGroupB || member.department == kBothGroups;
}

} // namespace console
