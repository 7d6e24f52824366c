#include "jet/WriteTransaction.h"

#include "jet/Database.h"
#include "jet/Journal.h"
#include "jet/PageFile.h"
#include "jet/UsageMapWriter.h"

#include <algorithm>
#include <functional>

namespace jet {

namespace {

JournalIo* journalIo = nullptr;

// Changed pages held in memory (64 MiB); more go to the stash file.
constexpr size_t kChangedPagesInMemory = 16384;

// Row pointers hold 24-bit page numbers.
constexpr uint32_t kMaxPageNumber = 0xFFFFFF;

} // namespace

WriteTransaction::WriteTransaction(Database& db, std::unique_ptr<Journal> journal)
    : file_(db.pages()), journal_(std::move(journal)), pageCount_(journal_->pageCount()),
      pageLimit_(std::min<uint32_t>(db.pageLimit(), kMaxPageNumber + 1)),
      changed_(db.path(), db.pages().pageSize(), kChangedPagesInMemory)
{
    // The Writer lock keeps other commits out, so what this operation reads stays true.
    reading_.emplace(file_);
}

WriteTransaction::~WriteTransaction() = default;

void WriteTransaction::useJournalIo(JournalIo& io)
{
    journalIo = &io;
}

Result<std::unique_ptr<WriteTransaction>> WriteTransaction::begin(Database& db)
{
    if (db.readOnly())
        return Error{"Jet 3 (Access 97) files are read-only"};
    auto journal = Journal::begin(db.path(), db.pages().pageSize(), journalIo ? *journalIo : systemJournalIo());
    if (!journal)
        return Error{"the database file cannot be written now (another connection is writing, or it is read-only)"};
    return guarded([&] { return std::unique_ptr<WriteTransaction>(new WriteTransaction(db, std::move(journal))); });
}

const FormatConstants& WriteTransaction::format() const
{
    return file_.format();
}

uint32_t WriteTransaction::pageSize() const
{
    return file_.pageSize();
}

std::vector<uint8_t> WriteTransaction::readPage(uint32_t n) const
{
    std::vector<uint8_t> bytes;
    if (changed_.find(n, bytes))
        return bytes;
    if (n >= pageCount_)
        throw FormatError("page " + std::to_string(n) + " is past the end of the file");
    return file_.readPage(n);
}

void WriteTransaction::writePage(uint32_t n, std::vector<uint8_t> bytes)
{
    if (n >= pageCount_ || bytes.size() != pageSize())
        throw FormatError("page write out of range");
    changed_.put(n, std::move(bytes));
}

uint32_t WriteTransaction::allocatePage(std::vector<uint8_t> bytes)
{
    if (bytes.size() != pageSize())
        throw FormatError("page write out of range");
    if (!freePages_) {
        // Pages 0 and 1 (header, global map) are never free, whatever a damaged map says.
        freePages_.emplace();
        for (uint32_t n : pagesInMap(*this, kGlobalUsageMap))
            if (n > 1 && n < pageCount_)
                freePages_->push_back(n);
        std::reverse(freePages_->begin(), freePages_->end());
    }
    if (freePages_->empty()) {
        const uint32_t n = appendUnlistedPage(std::move(bytes));
        setPageFree(*this, n, false);
        return n;
    }
    const uint32_t n = freePages_->back();
    freePages_->pop_back();
    changed_.put(n, std::move(bytes));
    setPageFree(*this, n, false);
    return n;
}

uint32_t WriteTransaction::appendUnlistedPage(std::vector<uint8_t> bytes)
{
    if (bytes.size() != pageSize())
        throw FormatError("page write out of range");
    checkPageLimit(uint64_t(pageCount_) + 1, pageLimit_, pageSize());
    uint32_t n = pageCount_++;
    changed_.put(n, std::move(bytes));
    return n;
}

void WriteTransaction::releasePage(uint32_t n)
{
    writePage(n, std::vector<uint8_t>(pageSize(), 0));
    setPageFree(*this, n, true);
    if (freePages_)
        freePages_->insert(std::upper_bound(freePages_->begin(), freePages_->end(), n, std::greater<>()), n);
}

void WriteTransaction::endFileAt(uint32_t pages)
{
    if (pages > pageCount_)
        throw FormatError("a file cannot end past its last page");
    pageCount_ = pages;
    endPage_ = pages;
}

bool WriteTransaction::commit()
{
    // The commit waits for every read to end, this one's too.
    reading_.reset();
    file_.dropCache();
    Journal::PageSource source;
    source.pages = changed_.pages();
    source.endPage = endPage_;
    // A page that cannot be read back fails the commit, which then undoes what it wrote.
    source.read = [&](uint32_t n, std::vector<uint8_t>& bytes) {
        try {
            if (!changed_.find(n, bytes))
                return false;
        } catch (const FormatError&) {
            return false;
        }
        file_.applyPageCipher(bytes, n);
        return true;
    };
    const bool committed = journal_->commit(source);
    PageFile::noteCommit(); // whether or not it took: the file may have been written
    return committed;
}

} // namespace jet
