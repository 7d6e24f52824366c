#pragma once
// One write to a database file: pages are changed in memory (deciphered) and land in
// the file together at commit(), or not at all. The row writer and index maintenance
// both work through it, so everything one row change touches commits as a unit.
//
// The pages go through the rollback journal (Journal.h), which also keeps a second
// writer out until this one is done; the enciphering of an encoded file is applied on
// the way. Page reads see this transaction's own changes first, then the file, read as
// one operation (PageFile.h) that lasts until the commit. The changed pages are held in
// a PageStash: in memory up to a bound, beyond it in a file beside the database.
//
// A new page is the lowest page the global usage map (page 1, row 0: a set bit means
// "free") marks free, and only when there is none one appended at the end of the file;
// its bit is cleared as it is taken. The free pages are listed once per transaction.
// Appending stops at the page limit (FileLimits.h): the change is refused whole.
#include "jet/Format.h"
#include "jet/PageFile.h"
#include "jet/PageStash.h"
#include "jet/Result.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace jet {

class Database;
class Journal;
class JournalIo;

class WriteTransaction {
public:
    // Starts a transaction on db's file. Refuses files this engine only reads (Jet 3),
    // and fails while another connection is writing.
    static Result<std::unique_ptr<WriteTransaction>> begin(Database& db);
    // Tests only: the disk operations every later transaction uses (to stop the process
    // between any two of them).
    static void useJournalIo(JournalIo& io);
    ~WriteTransaction();

    const FormatConstants& format() const;
    uint32_t pageSize() const;
    uint32_t pageCount() const { return pageCount_; }

    // The page as this transaction sees it. Throws FormatError past the end.
    std::vector<uint8_t> readPage(uint32_t n) const;
    // Replaces a whole page (n < pageCount()).
    void writePage(uint32_t n, std::vector<uint8_t> bytes);
    // Puts these contents on a free page of the file, or else on one appended, and marks
    // it used in the global map.
    uint32_t allocatePage(std::vector<uint8_t> bytes);
    // Appends a page and leaves the global map alone: for the global map's own bitmap
    // pages, which mark themselves used.
    uint32_t appendUnlistedPage(std::vector<uint8_t> bytes);
    // Gives a page back to the file: emptied and marked free, the next one allocated.
    // The caller has taken it out of its owner's maps.
    void releasePage(uint32_t n);

    // The pages of one owner that may have room for a row (RowStore.h), one list per
    // free-space map (keyed by its row pointer): read from the map at their first use
    // in this transaction and kept in step with it from then on.
    std::map<uint32_t, std::set<uint32_t>>& roomLists() { return roomLists_; }

    // Ends the file after its first `pages` pages at the commit (pages <= pageCount()):
    // for a file written anew over itself.
    void endFileAt(uint32_t pages);

    // Writes every changed page; false (file unchanged) when that fails.
    bool commit();

private:
    WriteTransaction(Database& db, std::unique_ptr<Journal> journal);

    const PageFile& file_;
    std::unique_ptr<Journal> journal_;
    std::optional<PageFile::Operation> reading_; // until the commit
    uint32_t pageCount_;
    uint32_t pageLimit_;
    mutable PageStash changed_;
    std::optional<std::vector<uint32_t>> freePages_; // descending: the lowest is taken first
    std::optional<uint32_t> endPage_;
    std::map<uint32_t, std::set<uint32_t>> roomLists_;
};

} // namespace jet
