#pragma once
// Crash-safe page writes: a rollback journal beside the database file.
//
// A transaction collects whole pages in memory. commit() then
//   1. writes the original bytes of every existing page it will overwrite, and the file's
//      original length, to FILE + "-journal", fsyncs it and its directory;
//   2. writes the new pages in place (appending past the end as needed) and fsyncs FILE;
//   3. removes the journal and fsyncs the directory: this is the commit point.
// A crash before 3 leaves a journal. Every open calls recover(): a complete journal puts
// the original pages back and cuts the file to its original length; an incomplete one
// (the crash hit step 1, before FILE was touched) is simply removed. Either way the file
// holds exactly the bytes before or after the transaction.
//
// Journal file format (little-endian):
//
//   journal  := header record* checksum
//   header   := magic[8] = "TLJrnl\r\n"  version:u32 = 1  pageSize:u32
//               originalLength:u64  recordCount:u32
//   record   := pageNo:u32  bytes[pageSize]      original bytes, zero past the old end
//   checksum := crc32:u32 of header and records (zlib's CRC-32)
//
// A journal is valid only when its length is exactly header + records + checksum, the
// checksum matches, and every record lies inside originalLength.
//
// Pages are opaque bytes here: a database whose pages are enciphered passes and gets the
// enciphered bytes. Locks (File.h): a transaction holds the Writer lock for its lifetime, so
// two connections (even in one process) cannot write at once, and recover() leaves a
// journal alone while another connection holds it. Steps 1 to 3, and a recovery, run under
// the exclusive Pages lock, so readers (who take it shared) never see them half done, and a
// journal a reader finds under its shared lock is one a crash left behind.
#include "jet/File.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace jet {

// The file operations that change what is on disk, in one place so a test can stop the
// process between any two of them.
class JournalIo {
public:
    virtual ~JournalIo() = default;
    virtual bool writeAt(File& file, uint64_t offset, std::span<const uint8_t> bytes);
    virtual bool sync(File& file);
    virtual bool truncate(File& file, uint64_t length);
    virtual bool remove(const std::filesystem::path& path);
    virtual bool syncDirectoryOf(const std::filesystem::path& path);
};

JournalIo& systemJournalIo();

class Journal {
public:
    enum class Recovery {
        NoJournal,           // nothing to do
        RolledBack,          // an interrupted transaction was undone
        DiscardedIncomplete, // a journal cut short before the file was touched was removed
        Busy,                // another connection is writing; the journal was left alone
        Failed,              // the journal could not be applied: do not use the file
    };

    static std::filesystem::path journalPath(const std::filesystem::path& dbPath);

    // Rolls back what a crash left. Safe to call at any time; readers call it when they
    // find a journal (PageFile.h).
    static Recovery recover(const std::filesystem::path& dbPath, JournalIo& io = systemJournalIo());

    // Starts a transaction on an existing file (recovering a journal first). Null when the
    // file cannot be opened, another connection is writing, or recovery failed.
    static std::unique_ptr<Journal> begin(const std::filesystem::path& dbPath, uint32_t pageSize,
                                          JournalIo& io = systemJournalIo());

    ~Journal(); // drops uncommitted pages; the file is not touched

    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    uint32_t pageSize() const { return pageSize_; }

    // Pages in the file as this transaction sees it, appended pages included.
    uint32_t pageCount() const;

    // The page as this transaction sees it. False past the end or on a read error.
    bool readPage(uint32_t pageNo, std::span<uint8_t> out) const;

    // Stages a whole page. pageNo may be at most pageCount() (appending one page).
    bool writePage(uint32_t pageNo, std::span<const uint8_t> bytes);

    // Makes the staged pages durable, all or none. On failure the file is left as it was
    // before (or, if even that fails, a journal remains for the next recover()). Either
    // way the staged pages are dropped and a new transaction can start.
    bool commit();

    // Pages kept by the caller instead of staged here, so a large transaction need not
    // hold them all in memory: ascending page numbers (new ones following the file's end
    // without a gap) and a way to read each as it is to be written.
    struct PageSource {
        std::vector<uint32_t> pages;
        std::function<bool(uint32_t pageNo, std::vector<uint8_t>& bytes)> read;
        // When set, the file ends after this many pages once committed (a file written
        // anew over itself, shorter than before): the pages cut off are journaled too.
        std::optional<uint32_t> endPage;
    };
    // commit() of the source's pages (and none staged). The journal is written in
    // pieces, never held whole.
    bool commit(const PageSource& source);

    // Drops the staged pages.
    void rollback();

private:
    Journal(std::filesystem::path dbPath, std::unique_ptr<File> file, uint32_t pageSize, JournalIo& io);
    bool readOriginal(uint32_t pageNo, std::vector<uint8_t>& out) const;
    bool writeJournal(const std::vector<uint32_t>& pages);
    bool writePages(const PageSource& source);
    uint64_t fileLength() const;

    std::filesystem::path dbPath_;
    std::unique_ptr<File> file_;
    uint32_t pageSize_;
    JournalIo& io_;
    uint64_t originalLength_ = 0;
    std::map<uint32_t, std::vector<uint8_t>> staged_;
};

} // namespace jet
