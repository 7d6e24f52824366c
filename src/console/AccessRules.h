#pragma once
// Who may use which entry. Every rule compares a whole field of the signed-in member,
// byte for byte: letter case and blanks count, and an empty field satisfies none of them.
// Being an administrator says nothing about the groups.
#include "app/ProcessState.h"

namespace console {

// permission is "全部".
bool isAdministrator(const app::CurrentMember& member);
// department is "a" or "com".
bool isGroupA(const app::CurrentMember& member);
// department is "b" or "com".
bool isGroupB(const app::CurrentMember& member);

} // namespace console
