#include "jet/PageFile.h"

#include "jet/File.h"
#include "jet/Header.h"
#include "jet/Journal.h"
#include "jet/Rc4.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace jet {

namespace {

// Enough for the catalog, definitions, maps and a stretch of data and long-value pages;
// when it is full it starts again empty, so memory stays bounded whatever the table.
constexpr size_t kCachedPages = 1024;

// Pages read at once from the file on a miss: the pages after a page are mostly the next
// ones a scan or a long value needs, and one read for a run saves a system call a page.
// A miss at or shortly after where the last read ended is a scan going on: it reads a
// longer run (under wine each read also costs a round trip to the wine server).
constexpr uint32_t kReadAhead = 16;
constexpr uint32_t kScanReadAhead = 64;

// File times coarser than this cannot tell two writes apart (FAT keeps even seconds,
// ext3 seconds, others a clock tick): cached pages outlive an operation only when the
// file's times were older than this when they were read.
constexpr int64_t kFileTimeGranularity = 2'000'000'000;

// Commits made by this process, to any file: a connection's kept pages need no fstat to
// stay trusted while this has not moved (PageFile::unchangedSince).
std::atomic<uint64_t> commitsInProcess{0};

[[noreturn]] void busy(const std::filesystem::path& path)
{
    throw FormatError("the database file " + pathText(path) + " is being written by another connection; try again");
}

} // namespace

PageFile::Operation::Operation(const PageFile& file) : file_(file)
{
    file_.beginOperation();
}

PageFile::Operation::~Operation()
{
    file_.endOperation();
}

PageFile::PageFile(std::filesystem::path path, std::unique_ptr<File> file, std::vector<uint8_t> bytes,
                   const FormatConstants& format)
    : path_(std::move(path)), file_(std::move(file)), memory_(std::move(bytes)), format_(&format)
{
}

PageFile::~PageFile() = default;

Result<std::unique_ptr<PageFile>> PageFile::create(std::filesystem::path path, std::unique_ptr<File> file,
                                                   std::vector<uint8_t> bytes)
{
    std::unique_ptr<PageFile> opened(new PageFile(std::move(path), std::move(file), std::move(bytes), kJet4));
    return guarded([&]() -> Result<std::unique_ptr<PageFile>> {
        const Operation operation(*opened);
        // The version byte at 0x14 of page 0 decides the page size.
        uint8_t first[0x20] = {};
        const bool readable = opened->file_ ? opened->file_->readAt(0, first) : opened->memory_.size() >= sizeof first;
        if (!readable)
            return Error{"not a Jet database (file too short)"};
        if (!opened->file_)
            std::copy_n(opened->memory_.begin(), sizeof first, first);
        opened->format_ = detectVersion(first) == Version::Jet4 ? &kJet4 : &kJet3;
        if (opened->pageCount() < 3)
            return Error{"not a Jet database (file too short)"};
        return std::move(opened);
    });
}

Result<std::unique_ptr<PageFile>> PageFile::open(const std::filesystem::path& path)
{
    std::unique_ptr<File> file = File::open(path, File::Mode::Read);
    if (!file)
        return Error{"cannot open " + pathText(path)};
    return create(path, std::move(file), {});
}

Result<std::unique_ptr<PageFile>> PageFile::fromBytes(std::vector<uint8_t> bytes)
{
    return create({}, nullptr, std::move(bytes));
}

void PageFile::beginOperation() const
{
    if (depth_++ > 0 || !file_)
        return;
    try {
        lockCurrentFile();
    } catch (...) {
        --depth_;
        throw;
    }
}

void PageFile::endOperation() const
{
    if (--depth_ == 0 && locked_) {
        file_->unlock(FileLock::Pages);
        locked_ = false;
    }
}

// Ends holding the shared Pages lock on the file now at path_, with no journal beside it.
void PageFile::lockCurrentFile() const
{
    using std::chrono::steady_clock;
    const auto deadline = steady_clock::now() + kLockPatience;
    auto patience = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - steady_clock::now());
    };
    for (;;) {
        if (patience().count() <= 0)
            busy(path_);
        const std::optional<FileStamp> atPath = stampOfPath(path_);
        const std::optional<FileStamp> open = file_->stamp();
        if (!atPath || !open)
            throw FormatError("the database file " + pathText(path_) + " is gone");
        if (!atPath->sameFile(*open)) {
            // Replaced by a rename: the next reads are the new file's.
            std::unique_ptr<File> reopened = File::open(path_, File::Mode::Read);
            if (!reopened)
                throw FormatError("cannot open " + pathText(path_));
            file_ = std::move(reopened);
            ++generation_;
            dropCache();
            continue;
        }
        if (!waitForLock(*file_, FileLock::Gate, LockMode::Shared, patience()))
            busy(path_);
        const bool pages = waitForLock(*file_, FileLock::Pages, LockMode::Shared, patience());
        file_->unlock(FileLock::Gate);
        if (!pages)
            busy(path_);
        locked_ = true;
        const std::optional<FileStamp> now = file_->stamp();
        const std::optional<FileStamp> renamed = stampOfPath(path_);
        const bool journal = stampOfPath(Journal::journalPath(path_)).has_value();
        if (now && renamed && renamed->sameFile(*now) && !journal) {
            takeStamp(*now);
            return;
        }
        file_->unlock(FileLock::Pages);
        locked_ = false;
        if (journal) {
            // Commits remove their journal before they let readers in: this one is what a
            // crash left, and the file may be half written until it is rolled back.
            const Journal::Recovery recovery = Journal::recover(path_);
            if (recovery == Journal::Recovery::Failed)
                throw FormatError("an interrupted write to " + pathText(path_) + " could not be undone");
            if (recovery == Journal::Recovery::Busy)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
}

void PageFile::takeStamp(const FileStamp& stamp) const
{
    if (!stamp_ || !stampTrusted_ || !(*stamp_ == stamp)) {
        forgetPages();
        ++contentEpoch_;
    }
    stamp_ = std::make_unique<FileStamp>(stamp);
    // Under the shared Pages lock no commit lands between the stamp and here.
    lookedAt_ = std::chrono::steady_clock::now();
    commitsSeen_ = commitsInProcess.load(std::memory_order_acquire);
    const int64_t settled = fileClockNow() - kFileTimeGranularity;
    stampTrusted_ = stamp.modified < settled && stamp.changed < settled;
    size_ = stamp.size;
}

void PageFile::dropCache() const
{
    forgetPages();
    stamp_.reset();
    ++contentEpoch_;
}

std::optional<uint64_t> PageFile::contentMark() const
{
    if (!file_)
        return contentEpoch_;
    if (depth_ == 0 || !stamp_ || !stampTrusted_)
        return std::nullopt;
    return contentEpoch_;
}

bool PageFile::unchangedSince(uint64_t mark) const
{
    if (mark != contentEpoch_)
        return false;
    if (!file_)
        return true;
    if (!stamp_ || !stampTrusted_)
        return false;
    // Read before the fstat: a commit counted later is looked for again.
    const uint64_t commits = commitsInProcess.load(std::memory_order_acquire);
    const auto now = std::chrono::steady_clock::now();
    if (commits == commitsSeen_ && now - lookedAt_ < kLookAgainAfter)
        return true;
    // The open file only: a file renamed over the path since is another file, whose rows
    // are not the ones read under the mark.
    const std::optional<FileStamp> open = file_->stamp();
    if (!open || !(*open == *stamp_))
        return false;
    lookedAt_ = now;
    commitsSeen_ = commits;
    return true;
}

void PageFile::noteCommit()
{
    commitsInProcess.fetch_add(1, std::memory_order_release);
}

uint64_t PageFile::fileSize() const
{
    if (!file_)
        return memory_.size();
    const Operation operation(*this);
    return size_;
}

uint32_t PageFile::pageCount() const
{
    return static_cast<uint32_t>(std::min<uint64_t>(fileSize() / format_->pageSize, 0xFFFFFF)); // page numbers are 24 bits in row pointers
}

void PageFile::setDatabaseKey(uint32_t key)
{
    if (key != dbKey_) {
        forgetPages();
        ++contentEpoch_;
    }
    dbKey_ = key;
}

PageBytes PageFile::page(uint32_t n) const
{
    const Operation operation(*this);
    if (const auto cached = cache_.find(n); cached != cache_.end())
        return cached->second;
    // A page past the end reads short, like any failed read.
    const bool scan = n >= readEnd_ && n - readEnd_ < kReadAhead;
    const uint32_t run = !file_ ? 1 : scan ? kScanReadAhead : kReadAhead;
    const uint32_t count = std::min(n < pageCount() ? pageCount() - n : 0, run);
    const size_t size = format_->pageSize;
    const uint64_t offset = uint64_t(n) * size;
    readBuffer_.resize(count * size);
    bool read = count > 0;
    if (read && file_)
        read = file_->readAt(offset, readBuffer_);
    else if (read)
        std::copy_n(memory_.begin() + static_cast<std::ptrdiff_t>(offset), size, readBuffer_.begin());
    if (!read)
        throw FormatError("cannot read page " + std::to_string(n) + " (past the end of the file?)");
    readEnd_ = n + count;
    if (cache_.size() + count > kCachedPages)
        forgetPages();
    for (uint32_t i = 0; i < count; ++i)
        cachePage(n + i, std::span<const uint8_t>(readBuffer_).subspan(i * size, size));
    return cache_.at(n);
}

// A page cached already stays as it is.
void PageFile::cachePage(uint32_t n, std::span<const uint8_t> bytes) const
{
    if (cache_.contains(n))
        return;
    if (spare_.empty()) {
        cache_.emplace(n, std::make_shared<std::vector<uint8_t>>(bytes.begin(), bytes.end()));
    } else {
        spare_.back().key() = n;
        spare_.back().mapped()->assign(bytes.begin(), bytes.end());
        cache_.insert(std::move(spare_.back()));
        spare_.pop_back();
    }
    applyPageCipher(*cache_.at(n), n);
}

void PageFile::forgetPages() const
{
    for (auto it = cache_.begin(); it != cache_.end();) {
        const auto next = std::next(it);
        if (it->second.use_count() == 1 && spare_.size() < kCachedPages)
            spare_.push_back(cache_.extract(it));
        it = next;
    }
    cache_.clear();
}

std::vector<uint8_t> PageFile::readPage(uint32_t n) const
{
    return *page(n);
}

void PageFile::applyPageCipher(std::span<uint8_t> page, uint32_t n) const
{
    if (dbKey_ == 0 || n == 0)
        return;
    uint32_t k = dbKey_ ^ n;
    const uint8_t key[4] = {uint8_t(k), uint8_t(k >> 8), uint8_t(k >> 16), uint8_t(k >> 24)};
    Rc4(key).apply(page);
}

} // namespace jet
