#pragma once
// The layout of one table row (the bytes of a slot), split into its parts.
//
// Jet 4:  [ncols u16][fixed area][var data][padding]
//         [eod u16][varoff[nvar-1] u16]...[varoff[0] u16][nvar u16][null mask]
// Jet 3:  the same with 1-byte ncols/nvar/offsets, plus a jump table between the
//         var offsets and nvar: one byte per 256-byte boundary the row spans, each
//         the first var index whose offset is past that boundary.
// A table without variable columns has no eod/varoff/nvar at all. Null-mask bit k
// (column number k) set = value present; for booleans it is the value.
#include "jet/Format.h"

#include <cstdint>
#include <span>
#include <vector>

namespace jet {

struct Column;

class RowLayout {
public:
    // Splits a row; throws FormatError when any part lies outside the row.
    RowLayout(std::span<const uint8_t> row, const FormatConstants& fmt, bool tableHasVarColumns);
    // A layout to split rows into one after another (split), reusing its storage.
    RowLayout(const FormatConstants& fmt, bool tableHasVarColumns);
    void split(std::span<const uint8_t> row);

    uint16_t columnCount() const { return columnCount_; }
    size_t varCount() const { return varOffsets_.empty() ? 0 : varOffsets_.size() - 1; }

    // Null-mask bit of a column number; false when the row predates the column.
    bool maskBit(uint16_t columnNumber) const;

    // The value bytes of a column, or an empty optional when the row holds none (the
    // column is NULL or was added after the row was written). Booleans have no bytes:
    // use maskBit.
    bool hasValue(const Column& col) const;
    std::span<const uint8_t> fixedBytes(const Column& col, size_t size) const;
    std::span<const uint8_t> varBytes(const Column& col) const;

private:
    std::span<const uint8_t> row_;
    const FormatConstants* format_;
    bool hasVarColumns_;
    size_t countWidth_;
    uint16_t columnCount_ = 0;
    std::span<const uint8_t> nullMask_;
    std::vector<uint32_t> varOffsets_; // nvar + 1 entries: starts, then eod
    size_t trailerStart_ = 0;          // first byte after the data area
    size_t fixedEnd_ = 0;              // first byte after the fixed area
};

} // namespace jet
