// libFuzzer target (clang only): open-and-scan over arbitrary bytes.
//   jet_open_scan_fuzzer -max_len=300000 CORPUS_DIR   (seed it with the .mdb fixtures)
#include "OpenAndScan.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    jet_fuzz::openAndScan(data, size);
    return 0;
}
