#include "jet/Journal.h"

#include "jet/ByteCursor.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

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

bool readWhole(const File& file, std::vector<uint8_t>& out)
{
    const std::optional<FileStamp> stamp = file.stamp();
    if (!stamp)
        return false;
    out.resize(static_cast<size_t>(stamp->size));
    return file.readAt(0, out);
}

// Puts the journal's pages back into the database open as db, which the caller holds
// locked (Writer, and Pages exclusive). The journal is removed once the restored file is durable.
Journal::Recovery replayJournal(File& db, const std::filesystem::path& dbPath, JournalIo& io)
{
    const std::filesystem::path path = Journal::journalPath(dbPath);
    if (!stampOfPath(path))
        return Journal::Recovery::NoJournal;
    const std::unique_ptr<File> journalFile = File::open(path, File::Mode::Read);
    std::vector<uint8_t> bytes;
    if (!journalFile || !readWhole(*journalFile, bytes))
        return Journal::Recovery::Failed;

    JournalContents journal;
    if (!decodeJournal(bytes, journal)) {
        if (!io.remove(path) || !io.syncDirectoryOf(path))
            return Journal::Recovery::Failed;
        return Journal::Recovery::DiscardedIncomplete;
    }
    for (const JournalRecord& record : journal.records) {
        if (!io.writeAt(db, uint64_t(record.pageNo) * journal.pageSize, record.bytes))
            return Journal::Recovery::Failed;
    }
    if (!io.truncate(db, journal.originalLength) || !io.sync(db) || !io.remove(path) || !io.syncDirectoryOf(path))
        return Journal::Recovery::Failed;
    return Journal::Recovery::RolledBack;
}

// Holds Gate and Pages exclusively for its lifetime, once locked() says it has them: no
// read is under way meanwhile, and new ones wait.
class PagesExclusive {
public:
    explicit PagesExclusive(File& file) : file_(file)
    {
        gate_ = waitForLock(file_, FileLock::Gate, LockMode::Exclusive, kLockPatience);
        pages_ = gate_ && waitForLock(file_, FileLock::Pages, LockMode::Exclusive, kLockPatience);
    }
    ~PagesExclusive()
    {
        if (pages_)
            file_.unlock(FileLock::Pages);
        if (gate_)
            file_.unlock(FileLock::Gate);
    }
    bool locked() const { return pages_; }

private:
    File& file_;
    bool gate_ = false;
    bool pages_ = false;
};

Journal::Recovery replayLocked(File& db, const std::filesystem::path& dbPath, JournalIo& io)
{
    PagesExclusive pages(db);
    return pages.locked() ? replayJournal(db, dbPath, io) : Journal::Recovery::Busy;
}

} // namespace

bool JournalIo::writeAt(File& file, uint64_t offset, std::span<const uint8_t> bytes)
{
    return file.writeAt(offset, bytes);
}

bool JournalIo::sync(File& file) { return file.sync(); }

bool JournalIo::truncate(File& file, uint64_t length) { return file.truncate(length); }

bool JournalIo::remove(const std::filesystem::path& path) { return removeFile(path); }

bool JournalIo::syncDirectoryOf(const std::filesystem::path& path) { return jet::syncDirectoryOf(path); }

JournalIo& systemJournalIo()
{
    static JournalIo io;
    return io;
}

std::filesystem::path Journal::journalPath(const std::filesystem::path& dbPath)
{
    std::filesystem::path path = dbPath;
    path += "-journal";
    return path;
}

Journal::Recovery Journal::recover(const std::filesystem::path& dbPath, JournalIo& io)
{
    if (!stampOfPath(journalPath(dbPath)))
        return Recovery::NoJournal;
    const std::unique_ptr<File> db = File::open(dbPath, File::Mode::ReadWrite);
    if (!db)
        return Recovery::Failed;
    if (!db->tryLock(FileLock::Writer, LockMode::Exclusive))
        return Recovery::Busy;
    return replayLocked(*db, dbPath, io); // closing the file releases the locks
}

std::unique_ptr<Journal> Journal::begin(const std::filesystem::path& dbPath, uint32_t pageSize, JournalIo& io)
{
    if (pageSize == 0 || pageSize > kMaxPageSize)
        return nullptr;
    std::unique_ptr<File> db = File::open(dbPath, File::Mode::ReadWrite);
    if (!db || !db->tryLock(FileLock::Writer, LockMode::Exclusive))
        return nullptr;
    if (stampOfPath(journalPath(dbPath))) {
        const Recovery recovery = replayLocked(*db, dbPath, io);
        if (recovery == Recovery::Failed || recovery == Recovery::Busy)
            return nullptr;
    }
    return std::unique_ptr<Journal>(new Journal(dbPath, std::move(db), pageSize, io));
}

Journal::Journal(std::filesystem::path dbPath, std::unique_ptr<File> file, uint32_t pageSize, JournalIo& io)
    : dbPath_(std::move(dbPath)), file_(std::move(file)), pageSize_(pageSize), io_(io)
{
    originalLength_ = fileLength();
}

Journal::~Journal() = default;

uint64_t Journal::fileLength() const
{
    const std::optional<FileStamp> stamp = file_->stamp();
    return stamp ? stamp->size : 0;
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
    return file_->readAt(offset, std::span<uint8_t>(out).first(stored));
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

bool Journal::writeJournal(const std::vector<uint32_t>& pages)
{
    std::vector<uint32_t> originals;
    for (uint32_t pageNo : pages)
        if (uint64_t(pageNo) * pageSize_ < originalLength_)
            originals.push_back(pageNo);
    const std::filesystem::path path = journalPath(dbPath_);
    const std::unique_ptr<File> journal = File::open(path, File::Mode::CreateOrEmpty);
    if (!journal)
        return false;
    // Written in pieces of about this size, the checksum running over them.
    constexpr size_t kPiece = 1u << 20;
    std::vector<uint8_t> piece(kMagic, kMagic + sizeof kMagic);
    putLittle(piece, kVersion, 4);
    putLittle(piece, pageSize_, 4);
    putLittle(piece, originalLength_, 8);
    putLittle(piece, originals.size(), 4);
    uLong crc = crc32(0L, Z_NULL, 0);
    uint64_t written = 0;
    std::vector<uint8_t> original;
    auto flush = [&] {
        crc = crc32(crc, piece.data(), static_cast<uInt>(piece.size()));
        const bool ok = io_.writeAt(*journal, written, piece);
        written += piece.size();
        piece.clear();
        return ok;
    };
    for (uint32_t pageNo : originals) {
        putLittle(piece, pageNo, 4);
        if (!readOriginal(pageNo, original))
            return false;
        piece.insert(piece.end(), original.begin(), original.end());
        if (piece.size() >= kPiece && !flush())
            return false;
    }
    const uLong bodyCrc = crc32(crc, piece.data(), static_cast<uInt>(piece.size()));
    putLittle(piece, static_cast<uint32_t>(bodyCrc), 4);
    return io_.writeAt(*journal, written, piece) && io_.sync(*journal) && io_.syncDirectoryOf(path);
}

bool Journal::writePages(const PageSource& source)
{
    std::vector<uint8_t> bytes;
    for (uint32_t pageNo : source.pages) {
        if (!source.read(pageNo, bytes) || bytes.size() != pageSize_ ||
            !io_.writeAt(*file_, uint64_t(pageNo) * pageSize_, bytes))
            return false;
    }
    return io_.sync(*file_);
}

bool Journal::commit()
{
    PageSource staged;
    for (const auto& entry : staged_)
        staged.pages.push_back(entry.first);
    staged.read = [&](uint32_t pageNo, std::vector<uint8_t>& bytes) {
        bytes = staged_.at(pageNo);
        return true;
    };
    return commit(staged);
}

bool Journal::commit(const PageSource& source)
{
    if (source.pages.empty()) {
        staged_.clear();
        return true;
    }
    const std::filesystem::path path = journalPath(dbPath_);
    bool committed = false;
    PagesExclusive pages(*file_);
    if (!pages.locked()) {
        // Reads kept the file for longer than a commit waits: nothing was written.
    } else if (!writeJournal(source.pages)) {
        // The file is untouched; an incomplete journal is harmless but not left behind.
        io_.remove(path);
    } else if (writePages(source) && io_.remove(path)) {
        // Removing the journal is the commit point; should the directory sync fail, a
        // crash could still bring the journal back and undo the transaction as a whole.
        io_.syncDirectoryOf(path);
        committed = true;
    } else {
        // Put the original pages back now, so the file matches the failure reported; if
        // that fails too, the journal stays for the next recover().
        replayJournal(*file_, dbPath_, io_);
    }
    staged_.clear();
    originalLength_ = fileLength();
    return committed;
}

} // namespace jet
