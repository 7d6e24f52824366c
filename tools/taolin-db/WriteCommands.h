#pragma once
// The taolin-db commands that write: create, import, clear, compact; and check.
#include "Commands.h"

namespace taolin_db {

int runCreate(const Invocation& inv);
int runImport(const Invocation& inv);
int runClear(const Invocation& inv);
int runCheck(const Invocation& inv);
int runCompact(const Invocation& inv);

} // namespace taolin_db
