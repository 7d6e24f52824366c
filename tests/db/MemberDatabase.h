#pragma once
// A small data.mdb written by the engine's file creator: the client's three tables with
// a few rows, and a table holding one column of each kind. None has an index, so every
// write the cursor makes can land.
#include <QString>
#include <string>

namespace dbtest {

// Password of the test database; the client's own comes from its settings.
inline const QString kTestPassword = QStringLiteral("test-db-pass");

// MirtUser: ("admin", "admin123", "社长", "陈林", "com", "全部", 12),
//           ("alice", "alice123", "组长", "李安", "a", "成员", NULL),
//           ("", "", "", "", "", "", 0), (NULL, NULL, ...).
// ansa: two rows; ansb: empty.
// Kinds (B byte, S short, L long, F single, D double, C currency, T date-time, Y yes/no,
//        X text(2), M memo, N binary(4)): (7, -7, 70000, 1.5, 2.25, 3.5, 2018-08-10 12:00,
//        yes, "ab", "memo", 01 02), then a row of NULLs (Y no).
// Empty text when the file was written, else the reason.
std::string writeMemberDatabase(const QString& path);

} // namespace dbtest
