// Compacts a database file and ends the process abruptly just before its stop-at'th
// change to the disk, as a crash or power cut would.
//
//   jet_compact_crash_helper FILE STOP-AT
//
// STOP-AT 0 never stops. Exit status: 0 done, 1 the compaction failed, 2 usage, 9 stopped.
#include "jet/Compact.h"

#include <cstdlib>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    const int stopAt = std::atoi(argv[2]);
    int steps = 0;
    jet::setCompactStepHook([&](const char*) {
        if (++steps == stopAt)
            _exit(9);
    });
    return jet::compactDatabase(argv[1], u"") ? 0 : 1;
}
