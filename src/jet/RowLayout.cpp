/*
 * Splits a stored row into its parts for reading. split reads ncols from the front and the null
 * mask from the back. When the table has variable columns, it reads nvar and the offset table
 * downward from the mask, using 2-byte offsets for Jet 4 and 1-byte offsets plus a jump table
 * otherwise. The accessors then check every range against the bounds found by split and throw
 * FormatError when one falls outside. A single layout can split many rows in turn, since split
 * resets the per-row state each time.
 */
#include "jet/RowLayout.h"

#include "jet/Coding.h"
#include "jet/Result.h"
#include "jet/TableDef.h"

#include <algorithm>

namespace jet {

namespace {

// Width 1 reads one byte and any other width reads a u16, following the format's count width.
uint32_t readWidth(std::span<const uint8_t> row, size_t at, size_t width)
{
    return width == 1 ? row[at] : getU16(row, at);
}

} // namespace

RowLayout::RowLayout(std::span<const uint8_t> row, const FormatConstants& fmt, bool tableHasVarColumns)
    : RowLayout(fmt, tableHasVarColumns)
{
    split(row);
}

RowLayout::RowLayout(const FormatConstants& fmt, bool tableHasVarColumns)
    : format_(&fmt), hasVarColumns_(tableHasVarColumns), countWidth_(fmt.rowCountWidth)
{
}

void RowLayout::split(std::span<const uint8_t> row)
{
    const FormatConstants& fmt = *format_;
    // row_ only views the caller's bytes, so they must stay alive while the accessors are used.
    row_ = row;
    // The old offsets are cleared so that a reused layout for a table without variable columns
    // reports varCount 0.
    varOffsets_.clear();
    const size_t w = countWidth_;
    if (row.size() < w)
        throw FormatError("row is too short");
    columnCount_ = static_cast<uint16_t>(readWidth(row, 0, w));
    // The mask length comes from ncols: 10 columns give 2 mask bytes at the very end of the row.
    size_t maskLen = (size_t(columnCount_) + 7) / 8;
    if (row.size() < w + maskLen)
        throw FormatError("row is too short for its null mask");
    size_t maskStart = row.size() - maskLen;
    nullMask_ = row.subspan(maskStart);
    // Without variable columns, both the data area and the fixed area run up to the mask.
    trailerStart_ = maskStart;
    fixedEnd_ = maskStart;
    if (!hasVarColumns_)
        return;

    // The check needs room for ncols at the front and nvar just below the mask.
    if (maskStart < 2 * w)
        throw FormatError("row is too short for its variable columns");
    size_t nvarAt = maskStart - w;
    size_t nvar = readWidth(row, nvarAt, w);
    // Offset i sits at nvarAt - 2(i+1), and entry nvar is eod. With nvar 2 and nvarAt 50, the
    // offsets are at 48 and 46, eod is at 44, and trailerStart is 44.
    if (fmt.version == Version::Jet4) {
        // nvar offsets and eod, each 2 bytes, below nvar.
        if (nvarAt < w + 2 * (nvar + 1))
            throw FormatError("row variable-offset table is out of range");
        varOffsets_.resize(nvar + 1);
        for (size_t i = 0; i <= nvar; ++i)
            varOffsets_[i] = readWidth(row, nvarAt - 2 * (i + 1), 2);
        trailerStart_ = nvarAt - 2 * (nvar + 1);
    } else {
        // There is one jump byte per full 256 bytes before the last byte. A 600-byte row has
        // (599)/256 = 2 of them.
        size_t jumps = (row.size() - 1) / 256;
        if (nvarAt < w + jumps + nvar + 1)
            throw FormatError("row variable-offset table is out of range");
        size_t firstOffsetAt = nvarAt - jumps - 1; // varoff[0]; varoff[i] at firstOffsetAt - i
        // The last jump entry is a placeholder when the offset table itself lies
        // below the last 256-byte boundary.
        size_t usable = jumps;
        // If the lowest byte of the offset table lies in a 256-byte block below the usable count,
        // the last jump entry is not counted.
        if ((firstOffsetAt - nvar) / 256 < usable)
            --usable;
        varOffsets_.resize(nvar + 1);
        size_t used = 0;
        for (size_t i = 0; i <= nvar; ++i) {
            // The jump bytes are read downward from nvarAt - 1. Each one whose value equals i adds
            // 256 to offset i and to every offset after it.
            while (used < usable && row[nvarAt - 1 - used] == i)
                ++used;
            varOffsets_[i] = row[firstOffsetAt - i] + 256 * static_cast<uint32_t>(used);
        }
        trailerStart_ = firstOffsetAt - nvar;
    }
    // The variable data begins where the fixed area ends.
    fixedEnd_ = std::min<size_t>(varOffsets_[0], trailerStart_);
}

bool RowLayout::maskBit(uint16_t columnNumber) const
{
    size_t byte = columnNumber / 8;
    // A column number past the mask reads as absent rather than out of range.
    return byte < nullMask_.size() && (nullMask_[byte] >> (columnNumber % 8) & 1);
}

bool RowLayout::hasValue(const Column& col) const
{
    // A column number at or above ncols belongs to a column added after this row was written.
    if (col.number >= columnCount_ || !maskBit(col.number))
        return false;
    // A variable column also needs its slot to exist in this row's offset table.
    return col.isFixed() || col.varIndex < varCount();
}

std::span<const uint8_t> RowLayout::fixedBytes(const Column& col, size_t size) const
{
    // Fixed offsets are counted from the end of the ncols field.
    size_t start = countWidth_ + col.fixedOffset;
    if (start + size > fixedEnd_)
        throw FormatError("fixed column lies outside the row's fixed area");
    return row_.subspan(start, size);
}

std::span<const uint8_t> RowLayout::varBytes(const Column& col) const
{
    // A slot beyond this row's nvar yields no bytes.
    if (col.varIndex >= varCount())
        return {};
    uint32_t start = varOffsets_[col.varIndex];
    uint32_t end = varOffsets_[col.varIndex + 1];
    // The slot must start after ncols, must not run backward, and must end inside the data area.
    if (start < countWidth_ || start > end || end > trailerStart_)
        throw FormatError("variable column lies outside its row");
    return row_.subspan(start, end - start);
}

} // namespace jet
