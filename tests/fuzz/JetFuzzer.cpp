// libFuzzer target: open a database from arbitrary bytes, read everything in it and run
// the consistency check over it (tools/fuzz.sh builds and runs it; seeds: the .mdb fixtures).
#include "OpenAndScan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    jet_fuzz::openAndScan(data, size);
    return 0;
}
