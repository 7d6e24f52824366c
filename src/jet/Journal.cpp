#include "jet/Journal.h"

#include "jet/ByteCursor.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <optional>

namespace jet {
namespace {

constexpr char kMagic[8] = {'T', 'L', 'J', 'r', 'n', 'l', '\r', '\n'};
constexpr uint32_t kVersion = 1;
constexpr size_t kHeaderSize = 8 + 4 + 4 + 8 + 4;
constexpr uint32_t kMaxPageSize = 1u << 16;

void putLittle(std::vector<uint8_t>& out, uint64_t v, size_t width)
{
    for (size_t i = 0; i < width; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

struct JournalHeader {
    uint32_t pageSize = 0;
    uint64_t originalLength = 0;
    uint32_t count = 0;
};

// The header of a journal of size bytes, when it is one and its length fits its record
// count exactly.
std::optional<JournalHeader> readHeader(const File& file, uint64_t size)
{
    std::vector<uint8_t> bytes(kHeaderSize);
    if (size < kHeaderSize + 4 || !file.readAt(0, bytes))
        return std::nullopt;
    ByteCursor cursor(bytes.data(), bytes.size());
    const std::span<const uint8_t> magic = cursor.bytes(sizeof kMagic);
    if (!cursor.ok() || std::memcmp(magic.data(), kMagic, sizeof kMagic) != 0 || cursor.u32() != kVersion)
        return std::nullopt;
    JournalHeader header;
    header.pageSize = cursor.u32();
    header.originalLength = cursor.u64();
    header.count = cursor.u32();
    if (!cursor.ok() || header.pageSize == 0 || header.pageSize > kMaxPageSize
        || size != kHeaderSize + uint64_t(header.count) * (4 + header.pageSize) + 4)
        return std::nullopt;
    return header;
}

// Reads the records a run of them at a time (a journal may be as large as the database)
// and hands each to take with its page number; the CRC runs on over the bytes read.
// False when a read fails, a record lies outside the original file, or take says no.
bool forEachRecord(const File& file, const JournalHeader& header, uLong& crc,
                   const std::function<bool(uint32_t pageNo, std::span<const uint8_t> bytes)>& take)
{
    const size_t recordSize = 4 + header.pageSize;
    const uint32_t perRun = static_cast<uint32_t>(std::max<size_t>(1, (1u << 20) / recordSize));
    std::vector<uint8_t> run;
    for (uint32_t done = 0; done < header.count;) {
        const uint32_t records = std::min(perRun, header.count - done);
        run.resize(records * recordSize);
        if (!file.readAt(kHeaderSize + uint64_t(done) * recordSize, run))
            return false;
        crc = crc32(crc, run.data(), static_cast<uInt>(run.size()));
        ByteCursor cursor(run.data(), run.size());
        for (uint32_t i = 0; i < records; ++i) {
            const uint32_t pageNo = cursor.u32();
            const std::span<const uint8_t> bytes = cursor.bytes(header.pageSize);
            if (uint64_t(pageNo) * header.pageSize >= header.originalLength || !take(pageNo, bytes))
                return false;
        }
        done += records;
    }
    return true;
}

// True for a complete, intact journal: its length, its records and its checksum.
bool isComplete(const File& file, uint64_t size, const JournalHeader& header)
{
    std::vector<uint8_t> bytes(kHeaderSize);
    std::vector<uint8_t> tail(4);
    if (!file.readAt(0, bytes) || !file.readAt(size - 4, tail))
        return false;
    uLong crc = crc32(crc32(0L, Z_NULL, 0), bytes.data(), static_cast<uInt>(bytes.size()));
    if (!forEachRecord(file, header, crc, [](uint32_t, std::span<const uint8_t>) { return true; }))
        return false;
    ByteCursor stored(tail.data(), tail.size());
    return stored.u32() == static_cast<uint32_t>(crc);
}

// Puts the journal's pages back into the database open as db, which the caller holds
// locked (Writer, and Pages exclusive). The journal is removed once the restored file is durable.
Journal::Recovery replayJournal(File& db, const std::filesystem::path& dbPath, JournalIo& io)
{
    const std::filesystem::path path = Journal::journalPath(dbPath);
    if (!stampOfPath(path))
        return Journal::Recovery::NoJournal;
    const std::unique_ptr<File> journalFile = File::open(path, File::Mode::Read);
    const std::optional<FileStamp> stamp = journalFile ? journalFile->stamp() : std::nullopt;
    if (!stamp)
        return Journal::Recovery::Failed;

    const std::optional<JournalHeader> header = readHeader(*journalFile, stamp->size);
    if (!header || !isComplete(*journalFile, stamp->size, *header)) {
        if (!io.remove(path) || !io.syncDirectoryOf(path))
            return Journal::Recovery::Failed;
        return Journal::Recovery::DiscardedIncomplete;
    }
    uLong crc = crc32(0L, Z_NULL, 0);
    const bool restored = forEachRecord(*journalFile, *header, crc, [&](uint32_t pageNo, std::span<const uint8_t> bytes) {
        return io.writeAt(db, uint64_t(pageNo) * header->pageSize, bytes);
    });
    if (!restored || !io.truncate(db, header->originalLength) || !io.sync(db) || !io.remove(path)
        || !io.syncDirectoryOf(path))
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
    if (source.pages.empty() && !source.endPage) {
        staged_.clear();
        return true;
    }
    const std::filesystem::path path = journalPath(dbPath_);
    std::vector<uint32_t> journaled = source.pages;
    const uint64_t onDisk = (originalLength_ + pageSize_ - 1) / pageSize_;
    if (source.endPage)
        for (uint64_t n = *source.endPage; n < onDisk; ++n)
            journaled.push_back(static_cast<uint32_t>(n));
    const auto cut = [&] {
        return !source.endPage || (io_.truncate(*file_, uint64_t(*source.endPage) * pageSize_) && io_.sync(*file_));
    };
    bool committed = false;
    PagesExclusive pages(*file_);
    if (!pages.locked()) {
        // Reads kept the file for longer than a commit waits: nothing was written.
    } else if (!writeJournal(journaled)) {
        // The file is untouched; an incomplete journal is harmless but not left behind.
        io_.remove(path);
    } else if (writePages(source) && cut() && io_.remove(path)) {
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
