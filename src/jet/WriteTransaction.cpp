#include "jet/WriteTransaction.h"

#include "jet/Database.h"
#include "jet/Journal.h"
#include "jet/PageFile.h"
#include "jet/UsageMapWriter.h"

namespace jet {

namespace {

JournalIo* journalIo = nullptr;

} // namespace

WriteTransaction::WriteTransaction(Database& db, std::unique_ptr<Journal> journal)
    : file_(db.pages()), journal_(std::move(journal)), pageCount_(journal_->pageCount())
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
    auto it = changed_.find(n);
    if (it != changed_.end())
        return it->second;
    if (n >= pageCount_)
        throw FormatError("page " + std::to_string(n) + " is past the end of the file");
    return file_.readPage(n);
}

void WriteTransaction::writePage(uint32_t n, std::vector<uint8_t> bytes)
{
    if (n >= pageCount_ || bytes.size() != pageSize())
        throw FormatError("page write out of range");
    changed_[n] = std::move(bytes);
}

uint32_t WriteTransaction::appendPage(std::vector<uint8_t> bytes)
{
    uint32_t n = appendUnlistedPage(std::move(bytes));
    setPageFree(*this, n, false);
    return n;
}

uint32_t WriteTransaction::appendUnlistedPage(std::vector<uint8_t> bytes)
{
    if (bytes.size() != pageSize() || pageCount_ >= 0xFFFFFF)
        throw FormatError("the file cannot grow further");
    uint32_t n = pageCount_++;
    changed_[n] = std::move(bytes);
    return n;
}

bool WriteTransaction::commit()
{
    // The commit waits for every read to end, this one's too.
    reading_.reset();
    file_.dropCache();
    // Ascending page order appends new pages one after another, as the journal wants.
    for (auto& [n, bytes] : changed_) {
        file_.applyPageCipher(bytes, n);
        if (!journal_->writePage(n, bytes)) {
            journal_->rollback();
            changed_.clear();
            return false;
        }
    }
    changed_.clear();
    return journal_->commit();
}

} // namespace jet
