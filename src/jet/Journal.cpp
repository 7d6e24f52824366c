#include "jet/Journal.h"

#include "jet/ByteCursor.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace jet {
namespace {

constexpr char kMagic[8] = {'T', 'L', 'J', 'r', 'n', 'l', '\r', '\n'};
constexpr uint32_t kVersion = 1;
constexpr size_t kHeaderSize = 8 + 4 + 4 + 8 + 4;
constexpr uint32_t kMaxPageSize = 1u << 16;

uint32_t crcOf(std::span<const uint8_t> bytes)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib takes the length as uInt; journals stay far below 4 GiB per call anyway.
    size_t done = 0;
    while (done < bytes.size()) {
        const uInt chunk = static_cast<uInt>(std::min<size_t>(bytes.size() - done, 1u << 30));
        crc = crc32(crc, bytes.data() + done, chunk);
        done += chunk;
    }
    return static_cast<uint32_t>(crc);
}

void putLittle(std::vector<uint8_t>& out, uint64_t v, size_t width)
{
    for (size_t i = 0; i < width; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

struct JournalRecord {
    uint32_t pageNo;
    std::span<const uint8_t> bytes;
};

struct JournalContents {
    uint32_t pageSize = 0;
    uint64_t originalLength = 0;
    std::vector<JournalRecord> records;
};

std::vector<uint8_t> encodeJournal(uint32_t pageSize, uint64_t originalLength,
                                   const std::map<uint32_t, std::vector<uint8_t>>& originals)
{
    std::vector<uint8_t> out(kMagic, kMagic + sizeof kMagic);
    putLittle(out, kVersion, 4);
    putLittle(out, pageSize, 4);
    putLittle(out, originalLength, 8);
    putLittle(out, originals.size(), 4);
    for (const auto& [pageNo, bytes] : originals) {
        putLittle(out, pageNo, 4);
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    putLittle(out, crcOf(out), 4);
    return out;
}

// False for anything but a complete, intact journal.
bool decodeJournal(std::span<const uint8_t> file, JournalContents& out)
{
    if (file.size() < kHeaderSize + 4)
        return false;
    const std::span<const uint8_t> body = file.first(file.size() - 4);
    ByteCursor tail(file.data() + body.size(), 4);
    if (tail.u32() != crcOf(body))
        return false;

    ByteCursor cursor(body.data(), body.size());
    const std::span<const uint8_t> magic = cursor.bytes(sizeof kMagic);
    if (!cursor.ok() || std::memcmp(magic.data(), kMagic, sizeof kMagic) != 0 || cursor.u32() != kVersion)
        return false;
    out.pageSize = cursor.u32();
    out.originalLength = cursor.u64();
    const uint32_t count = cursor.u32();
    if (!cursor.ok() || out.pageSize == 0 || out.pageSize > kMaxPageSize
        || cursor.remaining() != uint64_t(count) * (4 + out.pageSize))
        return false;
    out.records.clear();
    for (uint32_t i = 0; i < count; ++i) {
        JournalRecord record{cursor.u32(), {}};
        record.bytes = cursor.bytes(out.pageSize);
        if (uint64_t(record.pageNo) * out.pageSize >= out.originalLength)
            return false;
        out.records.push_back(record);
    }
    return cursor.ok();
}

// Reads exactly size bytes at offset; a short file is a failure.
bool readAt(int fd, uint64_t offset, uint8_t* out, size_t size)
{
    size_t done = 0;
    while (done < size) {
        const ssize_t n = pread(fd, out + done, size - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool readWhole(int fd, std::vector<uint8_t>& out)
{
    struct stat st;
    if (fstat(fd, &st) != 0)
        return false;
    out.resize(static_cast<size_t>(st.st_size));
    return readAt(fd, 0, out.data(), out.size());
}

// Puts the journal's pages back into the database open on dbFd, which the caller holds
// locked. The journal is removed once the restored file is durable.
Journal::Recovery replayJournal(int dbFd, const std::string& dbPath, JournalIo& io)
{
    const std::string path = Journal::journalPath(dbPath);
    const int jfd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (jfd < 0)
        return errno == ENOENT ? Journal::Recovery::NoJournal : Journal::Recovery::Failed;
    std::vector<uint8_t> file;
    const bool read = readWhole(jfd, file);
    close(jfd);
    if (!read)
        return Journal::Recovery::Failed;

    JournalContents journal;
    if (!decodeJournal(file, journal)) {
        if (!io.remove(path) || !io.syncDirectoryOf(path))
            return Journal::Recovery::Failed;
        return Journal::Recovery::DiscardedIncomplete;
    }
    for (const JournalRecord& record : journal.records) {
        if (!io.writeAt(dbFd, uint64_t(record.pageNo) * journal.pageSize, record.bytes))
            return Journal::Recovery::Failed;
    }
    if (!io.truncate(dbFd, journal.originalLength) || !io.sync(dbFd) || !io.remove(path)
        || !io.syncDirectoryOf(path))
        return Journal::Recovery::Failed;
    return Journal::Recovery::RolledBack;
}

bool lockExclusive(int fd)
{
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR)
            return false;
    }
    return true;
}

} // namespace

bool JournalIo::writeAt(int fd, uint64_t offset, std::span<const uint8_t> bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool JournalIo::sync(int fd) { return fsync(fd) == 0; }

bool JournalIo::truncate(int fd, uint64_t length) { return ftruncate(fd, static_cast<off_t>(length)) == 0; }

bool JournalIo::remove(const std::string& path) { return unlink(path.c_str()) == 0 || errno == ENOENT; }

bool JournalIo::syncDirectoryOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = fsync(fd) == 0;
    close(fd);
    return ok;
}

JournalIo& systemJournalIo()
{
    static JournalIo io;
    return io;
}

std::string Journal::journalPath(const std::string& dbPath) { return dbPath + "-journal"; }

Journal::Recovery Journal::recover(const std::string& dbPath, JournalIo& io)
{
    if (access(journalPath(dbPath).c_str(), F_OK) != 0)
        return Recovery::NoJournal;
    const int fd = open(dbPath.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return Recovery::Failed;
    Recovery result = Recovery::Busy;
    if (lockExclusive(fd))
        result = replayJournal(fd, dbPath, io);
    close(fd); // also releases the lock
    return result;
}

std::unique_ptr<Journal> Journal::begin(const std::string& dbPath, uint32_t pageSize, JournalIo& io)
{
    if (pageSize == 0 || pageSize > kMaxPageSize)
        return nullptr;
    const int fd = open(dbPath.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    if (!lockExclusive(fd)) {
        close(fd);
        return nullptr;
    }
    const Recovery recovery = replayJournal(fd, dbPath, io);
    if (recovery == Recovery::Failed) {
        close(fd);
        return nullptr;
    }
    return std::unique_ptr<Journal>(new Journal(dbPath, fd, pageSize, io));
}

Journal::Journal(std::string dbPath, int fd, uint32_t pageSize, JournalIo& io)
    : dbPath_(std::move(dbPath)), fd_(fd), pageSize_(pageSize), io_(io)
{
    originalLength_ = fileLength();
}

Journal::~Journal() { close(fd_); }

uint64_t Journal::fileLength() const
{
    struct stat st;
    return fstat(fd_, &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
}

uint32_t Journal::pageCount() const
{
    const uint64_t onDisk = (originalLength_ + pageSize_ - 1) / pageSize_;
    const uint64_t staged = staged_.empty() ? 0 : uint64_t(staged_.rbegin()->first) + 1;
    return static_cast<uint32_t>(std::max(onDisk, staged));
}

bool Journal::readOriginal(uint32_t pageNo, std::vector<uint8_t>& out) const
{
    out.assign(pageSize_, 0);
    const uint64_t offset = uint64_t(pageNo) * pageSize_;
    // Past the old end of the file the original is zeros.
    const size_t stored =
        offset < originalLength_ ? static_cast<size_t>(std::min<uint64_t>(pageSize_, originalLength_ - offset)) : 0;
    return readAt(fd_, offset, out.data(), stored);
}

bool Journal::readPage(uint32_t pageNo, std::span<uint8_t> out) const
{
    if (out.size() != pageSize_ || pageNo >= pageCount())
        return false;
    const auto it = staged_.find(pageNo);
    if (it != staged_.end()) {
        std::copy(it->second.begin(), it->second.end(), out.begin());
        return true;
    }
    std::vector<uint8_t> original;
    if (!readOriginal(pageNo, original))
        return false;
    std::copy(original.begin(), original.end(), out.begin());
    return true;
}

bool Journal::writePage(uint32_t pageNo, std::span<const uint8_t> bytes)
{
    if (bytes.size() != pageSize_ || pageNo > pageCount())
        return false;
    staged_[pageNo].assign(bytes.begin(), bytes.end());
    return true;
}

void Journal::rollback() { staged_.clear(); }

bool Journal::writeJournal(const std::vector<uint8_t>& contents)
{
    const std::string path = journalPath(dbPath_);
    const int jfd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (jfd < 0)
        return false;
    const bool ok = io_.writeAt(jfd, 0, contents) && io_.sync(jfd);
    close(jfd);
    return ok && io_.syncDirectoryOf(path);
}

bool Journal::writePages()
{
    for (const auto& [pageNo, bytes] : staged_) {
        if (!io_.writeAt(fd_, uint64_t(pageNo) * pageSize_, bytes))
            return false;
    }
    return io_.sync(fd_);
}

bool Journal::commit()
{
    if (staged_.empty())
        return true;
    std::map<uint32_t, std::vector<uint8_t>> originals;
    for (const auto& entry : staged_) {
        const uint32_t pageNo = entry.first;
        if (uint64_t(pageNo) * pageSize_ < originalLength_ && !readOriginal(pageNo, originals[pageNo])) {
            rollback();
            return false;
        }
    }

    const std::string path = journalPath(dbPath_);
    bool committed = false;
    if (!writeJournal(encodeJournal(pageSize_, originalLength_, originals))) {
        // The file is untouched; an incomplete journal is harmless but not left behind.
        io_.remove(path);
    } else if (writePages() && io_.remove(path)) {
        // Removing the journal is the commit point; should the directory sync fail, a
        // crash could still bring the journal back and undo the transaction as a whole.
        io_.syncDirectoryOf(path);
        committed = true;
    } else {
        // Put the original pages back now, so the file matches the failure reported; if
        // that fails too, the journal stays for the next recover().
        replayJournal(fd_, dbPath_, io_);
    }
    staged_.clear();
    originalLength_ = fileLength();
    return committed;
}

} // namespace jet
