#pragma once
// The fuzz entry point: open a database held in memory, read every table, row and
// value, and run the consistency check over it. Any outcome is fine except a crash,
// a sanitizer report or a hang.
#include <cstddef>
#include <cstdint>

namespace jet_fuzz {

// Returns the number of rows read (the result is not checked by the fuzzer).
uint64_t openAndScan(const uint8_t* data, size_t size);

} // namespace jet_fuzz
