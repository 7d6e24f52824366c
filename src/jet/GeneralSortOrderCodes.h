#pragma once
// The codes of every UTF-16 code unit in the General (legacy) text sort order, as runs of
// code units whose codes follow one another. The table is generated (generated/README.md
// says from what); GeneralSortOrder.h tells how the codes make a key.
#include <cstdint>
#include <span>

namespace jet {

enum class SortCodeKind : uint8_t {
    Ignored,       // adds nothing to the key
    Simple,        // inline bytes
    International, // inline bytes, and extra bytes or a flag or both
    Unprintable,   // no inline bytes; an entry in the unprintable list
    Modifier,      // no inline bytes; added to the last extra byte
};

// Code units first..last. Unit first + k has the value `value + k * step`, which is
//   Simple, International:     its inline bytes, inlineLength of them, big-endian;
//   Unprintable:               its code in the unprintable list;
//   Modifier:                  the amount it adds to the last extra byte.
// International units also carry extraLength (0..2) extra bytes, big-endian in `extra`,
// and a two-bit flag (2 or 3; 0 = none); both are the same for the whole run.
struct SortCodeRun {
    char16_t first;
    char16_t last;
    SortCodeKind kind;
    uint8_t inlineLength;
    uint32_t value;
    int32_t step;
    uint8_t extraLength;
    uint16_t extra;
    uint8_t flag;
};

// Every code unit U+0000..U+FFFF in order, each in exactly one run.
std::span<const SortCodeRun> generalSortCodeRuns();

} // namespace jet
