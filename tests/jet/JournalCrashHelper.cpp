// Runs one journaled transaction (or one recovery) on a database file and ends the process
// abruptly just before its stop-at'th change to the disk, optionally after writing half of
// that write. The journal tests then check what recovery makes of the remains.
//
//   jet_journal_crash_helper commit|recover FILE STOP-AT TORN
//
// STOP-AT 0 never stops. Exit status: 0 done, 1 the operation failed, 2 usage, 9 stopped.
#include "StoppingJournalIo.h"
#include "jet/Journal.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Overwrites pages 1 and 3 of a four-page file and appends pages 4 and 5.
bool runTransaction(const std::filesystem::path& file, jet::JournalIo& io)
{
    const auto journal = jet::Journal::begin(file, 4096, io);
    if (!journal)
        return false;
    for (uint32_t page : {1u, 3u, 4u, 5u}) {
        std::vector<uint8_t> bytes(4096, uint8_t(0xA0 + page));
        if (!journal->writePage(page, bytes))
            return false;
    }
    return journal->commit();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5)
        return 2;
    const std::string mode = argv[1];
    StoppingJournalIo io(std::atoi(argv[3]), std::strcmp(argv[4], "1") == 0);
    if (mode == "commit")
        return runTransaction(argv[2], io) ? 0 : 1;
    if (mode == "recover") {
        const auto result = jet::Journal::recover(argv[2], io);
        return result == jet::Journal::Recovery::Failed || result == jet::Journal::Recovery::Busy ? 1 : 0;
    }
    return 2;
}
