#pragma once
// Page access to one database file, through a page cache that is checked once per
// operation, not once per page.
//
// An operation (PageFile::Operation) is one read of the engine: a table definition, a
// scan, a consistency check. The outermost one
//   - takes the shared Pages lock (File.h) for its whole length, so no commit changes
//     pages in place while it reads: it sees the file before or after every commit;
//   - rolls back a write that a crash left half done (a journal found under that lock);
//   - follows a file renamed over the path (the next operation reads the new file);
//   - keeps the pages cached by earlier operations only when the file has the same
//     identity, size and times as when they were read, and those times were already
//     older than the file clock's granularity then: a write in the same clock tick as an
//     earlier look cannot hide behind an unchanged time.
// So a reader sees every write committed before its operation began, by any connection
// or process. A page read outside any operation is an operation of its own.
//
// Pages of an encoded database (header db_key != 0) are deciphered here: every page but
// page 0 is XORed with an RC4 keystream keyed by db_key XOR the page number. The cache
// holds deciphered pages, at most kCachedPages of them; a miss reads a run of pages at once
// (a longer one when it goes on shortly after where the last read ended, as a scan does).
// Forgotten pages that nobody holds any more keep their buffers (and cache entries) for
// the next reads, so a long scan reuses the same memory instead of freeing and allocating
// page after page (which is slow with some C runtimes' heaps).
#include "jet/Format.h"
#include "jet/Result.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

namespace jet {

class File;
struct FileStamp;

// A page's bytes, shared with the cache: valid for as long as it is held.
using PageBytes = std::shared_ptr<const std::vector<uint8_t>>;

class PageFile {
public:
    // Opens the file for reading and works out the format from page 0.
    static Result<std::unique_ptr<PageFile>> open(const std::filesystem::path& path);
    // The same over bytes already in memory (a decoded package, a fuzz input).
    static Result<std::unique_ptr<PageFile>> fromBytes(std::vector<uint8_t> bytes);
    ~PageFile();
    PageFile(const PageFile&) = delete;
    PageFile& operator=(const PageFile&) = delete;

    // One operation (see above); operations nest, only the outermost checks and locks.
    // Throws FormatError when the file cannot be read now (a commit holding it too long, a
    // crashed write that cannot be rolled back, the file gone).
    class Operation {
    public:
        explicit Operation(const PageFile& file);
        ~Operation();
        Operation(const Operation&) = delete;
        Operation& operator=(const Operation&) = delete;

    private:
        const PageFile& file_;
    };

    const FormatConstants& format() const { return *format_; }
    uint32_t pageSize() const { return format_->pageSize; }
    // Pages in the file as the current operation sees it (outside one: measured now).
    uint32_t pageCount() const;

    // The db_key from the header (0 = pages not enciphered); set once the header is read.
    void setDatabaseKey(uint32_t key);
    uint32_t databaseKey() const { return dbKey_; }
    // Counts the times a file renamed over the path was taken up (starts at 0).
    uint64_t generation() const { return generation_; }

    // Page n, deciphered, shared with the cache. Throws FormatError when n is past the
    // end or the read fails.
    PageBytes page(uint32_t n) const;
    // A copy of page n, for changing it.
    std::vector<uint8_t> readPage(uint32_t n) const;

    // Forgets every cached page: this process has just written the file.
    void dropCache() const;

    // A mark of the file's contents as the current operation reads them, for callers that
    // keep what they read (the record cursor keeps a page's rows): nothing when the file's
    // times are too fresh to tell a later write by them.
    std::optional<uint64_t> contentMark() const;
    // Whether the file still holds what was read under `mark`: no write to it since, by
    // any connection or process. No lock: a commit by this process is known at once
    // (noteCommit); another process's is looked for with one fstat, unless the file was
    // found unchanged less than kLookAgainAfter ago. So a walk over kept rows makes no
    // system call a row, and a change another process committed shows within that time.
    bool unchangedSince(uint64_t mark) const;
    static constexpr std::chrono::milliseconds kLookAgainAfter{50};
    // Called after every commit this process makes to any database file.
    static void noteCommit();

    // Enciphers or deciphers (the same XOR) page n's bytes in place; nothing for
    // page 0 or a database without a db_key.
    void applyPageCipher(std::span<uint8_t> page, uint32_t n) const;

private:
    PageFile(std::filesystem::path path, std::unique_ptr<File> file, std::vector<uint8_t> bytes,
             const FormatConstants& format);
    static Result<std::unique_ptr<PageFile>> create(std::filesystem::path path, std::unique_ptr<File> file,
                                                    std::vector<uint8_t> bytes);
    void beginOperation() const;
    void endOperation() const;
    void lockCurrentFile() const;
    void takeStamp(const FileStamp& stamp) const;
    uint64_t fileSize() const;
    void forgetPages() const;
    void cachePage(uint32_t n, std::span<const uint8_t> bytes) const;

    std::filesystem::path path_;
    mutable std::unique_ptr<File> file_; // null when reading from memory_
    std::vector<uint8_t> memory_;
    const FormatConstants* format_;
    uint32_t dbKey_ = 0;

    mutable int depth_ = 0;             // operations under way
    mutable bool locked_ = false;       // file_ holds the shared Pages lock
    mutable uint64_t size_ = 0;         // the file's size for the current operation
    mutable uint64_t generation_ = 0;
    mutable std::unique_ptr<FileStamp> stamp_; // the file as its cached pages were read
    mutable bool stampTrusted_ = false;
    // When the open file last matched stamp_, and the commits of this process known then.
    mutable std::chrono::steady_clock::time_point lookedAt_;
    mutable uint64_t commitsSeen_ = 0;
    mutable uint64_t contentEpoch_ = 0; // counts the times the cached pages were forgotten
    using Cache = std::unordered_map<uint32_t, std::shared_ptr<std::vector<uint8_t>>>;
    mutable Cache cache_;
    mutable std::vector<Cache::node_type> spare_; // forgotten pages' entries, for reuse
    mutable std::vector<uint8_t> readBuffer_;
    mutable uint32_t readEnd_ = 0; // the page after the last run read
};

} // namespace jet
