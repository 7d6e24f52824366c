// Runs one row change on a database file and ends the process abruptly just before its
// stop-at'th change to the disk (journal or database), as a crash or power cut would.
//
//   jet_writer_crash_helper update|deleteall FILE STOP-AT
//
// update: the first row of table "test" gets a memo long enough for a chain of pages.
// STOP-AT 0 never stops. Exit status: 0 done, 1 the change failed, 2 usage, 9 stopped.
#include "jet/Database.h"
#include "jet/Journal.h"
#include "jet/TableWriter.h"
#include "jet/WriteTransaction.h"

#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

class StoppingIo : public jet::JournalIo {
public:
    explicit StoppingIo(int stopAt) : stopAt_(stopAt) {}
    bool writeAt(jet::File& file, uint64_t offset, std::span<const uint8_t> bytes) override
    {
        step();
        return JournalIo::writeAt(file, offset, bytes);
    }
    bool sync(jet::File& file) override { step(); return JournalIo::sync(file); }
    bool truncate(jet::File& file, uint64_t length) override { step(); return JournalIo::truncate(file, length); }
    bool remove(const std::filesystem::path& path) override { step(); return JournalIo::remove(path); }
    bool syncDirectoryOf(const std::filesystem::path& path) override { step(); return JournalIo::syncDirectoryOf(path); }

private:
    void step()
    {
        if (++count_ == stopAt_)
            _exit(9);
    }
    int stopAt_;
    int count_ = 0;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
        return 2;
    const std::string mode = argv[1];
    StoppingIo io(std::atoi(argv[3]));
    jet::WriteTransaction::useJournalIo(io);
    auto db = jet::Database::open(argv[2], u"");
    if (!db)
        return 1;
    if (mode == "update") {
        auto rows = db->readRows(db->table(u"test").value());
        if (!rows || rows->empty())
            return 1;
        std::vector<jet::Value> values = rows->front().values;
        values[0] = std::u16string(9000, u'u');
        return jet::updateRow(db.value(), u"test", rows->front().location, values) ? 0 : 1;
    }
    if (mode == "deleteall")
        return jet::deleteAllRows(db.value(), u"test") ? 0 : 1;
    return 2;
}
