#pragma once
// Compacting a database file: it is written anew beside itself and takes its place,
// without its free pages, its deleted rows and the long values no row points at.
//
// What stays exactly as it was:
//   - page 0: password, db_key (the new pages are enciphered with it), code page, sort
//     order, creation date;
//   - every table definition, at its own page number: a table's id in the catalog is its
//     definition's page, so the catalog, its access rows, relationships and queries stay
//     true without being touched;
//   - the bytes of every live row of every table, system tables included (so the catalog
//     keeps the properties Access stored in it), only their long-value pointers changed;
//   - the keys of every index, each pointing at its row's new place.
// What is laid out afresh, on the page numbers the definitions leave free, in rising order:
//   per table (catalog order): its rows in table order on new data pages (a row that had
//   moved lands in place), its memo/OLE values that live on LVAL pages copied onto new LVAL
//   pages of their column as the rows meet them, then its index trees built from the old
//   trees' entries; then the pages of every usage-map row (owner 0); page 1, the global
//   map, last. Data pages rise in table order, so readers list rows in the same order.
//
// Safety: the old file is read in one operation while this holds the Writer lock, so no
// commit slips in. The new file goes to FILE + ".taolin-compact", is synced, must pass the
// consistency check (Check.h), and only then replaces FILE: by rename (the directory
// synced after), or on Windows written into FILE (CompactReplacement below). Damage met on the way (rows the definition does not count, a broken long-value
// chain, an index entry without its row, a definition this engine cannot read) refuses the
// whole compaction; FILE is never changed then.
#include "jet/File.h"
#include "jet/Result.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace jet {

struct CompactResult {
    uint32_t pagesBefore = 0;
    uint32_t pagesAfter = 0;
};

// How the compacted file takes the original's place. Rename: renamed over it (POSIX lets
// the original's open handles, this one's too, read on). InPlace: its pages are written
// over the original's through the journal and the rest cut off, as one commit under the
// same Writer lock; the file is written twice, but no open handle stands in the way, as
// one does of a rename on Windows.
enum class CompactReplacement { Rename, InPlace };
inline CompactReplacement systemCompactReplacement()
{
    return renameReplacesOpenFiles() ? CompactReplacement::Rename : CompactReplacement::InPlace;
}

Result<CompactResult> compactDatabase(const std::filesystem::path& path, const std::u16string& password,
                                      CompactReplacement replacement = systemCompactReplacement());

// Tests only: called with the step's name before each change on disk (a run of pages
// written, the sync, the rename, the directory sync, the commit in place), so a test can
// stop the process there.
void setCompactStepHook(std::function<void(const char* step)> hook);

// Before it starts, compaction refuses when the disk of the file has less free space than
// the file's size, twice that in place (freeSpaceAt). Tests only: the free space it sees
// instead (an empty function: the disk's again).
void setCompactFreeSpaceProbe(std::function<std::optional<uint64_t>(const std::filesystem::path&)> probe);

} // namespace jet
