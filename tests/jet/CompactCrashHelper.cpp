// Compacts a database file and ends the process abruptly just before its stop-at'th
// change to the disk, as a crash or power cut would; with in-place, the compacted file
// is written into the original through the journal, whose changes count too.
//
//   jet_compact_crash_helper FILE STOP-AT [in-place]
//
// STOP-AT 0 never stops. Exit status: 0 done, 1 the compaction failed, 2 usage, 9 stopped.
#include "StoppingJournalIo.h"
#include "jet/Compact.h"
#include "jet/WriteTransaction.h"

#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3 && !(argc == 4 && std::string(argv[3]) == "in-place"))
        return 2;
    StoppingJournalIo io(std::atoi(argv[2]), false);
    jet::WriteTransaction::useJournalIo(io);
    jet::setCompactStepHook([&](const char*) { io.change(); });
    const auto replacement = argc == 4 ? jet::CompactReplacement::InPlace : jet::CompactReplacement::Rename;
    return jet::compactDatabase(argv[1], u"", replacement) ? 0 : 1;
}
