#pragma once
// The consistency check of a database file (`taolin-db check`). It verifies:
//   - every page is accounted for exactly once: the header, the global usage map, a
//     table definition chain, a table's data pages, a memo/OLE column's LVAL pages, an
//     index's pages, a page holding usage-map rows (shared) - or else marked free in the
//     global usage map; a page in use must not be marked free there;
//   - each usage map lists pages of the right kind and owner (data pages owned by the
//     table, LVAL pages, index pages of the table), and free-space maps list only pages
//     the matching owned map lists;
//   - each table's row count (TDEF) equals its live rows, and every row decodes;
//   - long-value chains are intact (lengths add up, pointers lead to LVAL rows of the
//     column's own pages, no piece comes twice);
//   - each index tree: pages reached from the root are exactly the index's usage map,
//     node entries repeat their children's last entries, leaves are linked in order,
//     entries are in key order, unique indexes hold no repeated key, and the entries
//     are exactly the keys of the table's live rows.
// Findings are faults, a user table whose definition does not decode among them; notes
// say what could not be verified (e.g. index keys with characters whose sort codes this
// engine does not have, or a system table of a later Access version).
#include "jet/Result.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace jet {

class Database;

// A damaged large file can give a finding for every page or row: the first ones are kept,
// the rest only counted, so the check's memory stays bounded.
constexpr size_t kFindingsKept = 1000;

struct CheckReport {
    std::vector<std::string> findings; // the first kFindingsKept
    uint64_t findingsLeftOut = 0;      // found past those
    std::vector<std::string> notes;
    bool consistent() const { return findings.empty(); }
    uint64_t findingCount() const { return findings.size() + findingsLeftOut; }
};

// Fails only when the file cannot be opened at all (not a Jet file, wrong password).
Result<CheckReport> checkDatabase(const std::filesystem::path& path, const std::u16string& password);

// The same over a database already open; fails only on an error outside the file's bytes.
Result<CheckReport> checkDatabase(const Database& db);

} // namespace jet
