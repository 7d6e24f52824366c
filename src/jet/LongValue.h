#pragma once
// Memo and OLE values (the field's header: Coding.h). Every writer stores a value by
// storeLongValue, and every road that follows a value's LVAL rows (reading, freeing,
// compacting, checking) walks them by walkLongValue, so all agree on what a value is.
#include "jet/Coding.h"
#include "jet/Value.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace jet {

class PageFile;

// Values up to this size are kept in the row itself.
inline constexpr size_t kMaxInlineLongValue = 64;
// The most bytes one LVAL row holds: a whole value, or the data of one chain piece.
inline constexpr size_t kMaxSingleLongValue = 4076;
inline constexpr size_t kMaxChainPiece = 4072;

// Puts one LVAL row somewhere and gives where it went.
using PlaceLongValueRow = std::function<RowPointer(Bytes row)>;

// The field a row holds for value: the value itself when short, else a header pointing
// at one LVAL row or at a chain of them, which place() puts down (the last piece first,
// so each piece can point at the next). Throws FormatError past kMaxLongValueLength.
Bytes storeLongValue(std::span<const uint8_t> value, const PlaceLongValueRow& place);

// Why a walk over a value's LVAL rows stopped before the end.
enum class LongValueFault {
    None,
    Stopped,     // the row source gave no row; it has said why itself
    UnknownKind, // the header's kind is none of the three
    ShortRow,    // the single row holds fewer bytes than the length says
    EmptyPiece,  // a chain piece holds no data
    EndsEarly,   // the chain points at no row (page 0) before the length is reached
    Loop,        // the chain meets one of its rows again (also from its last piece)
};

struct LongValueWalk {
    LongValueFault fault = LongValueFault::None;
    RowPointer at;      // the row the fault was met at
    bool whole = false; // every byte was visited: a fault lies past the value's end
};

// The bytes of the LVAL row at a pointer, valid until the next call; nothing stops the walk.
using LongValueRowSource = std::function<std::optional<std::span<const uint8_t>>(RowPointer)>;
// One row of the value: a single row whole, a chain piece without its next pointer.
using LongValueRowVisitor = std::function<void(RowPointer at, std::span<const uint8_t> data)>;

// Visits, in order, the LVAL rows of a value kept on LVAL pages (nothing for an inline
// value). A chain is followed until its pieces hold `length` bytes: each piece adds at
// least one byte and no row may come twice, so every walk ends. The last piece's pointer
// is not followed; readers never see it, but one back into the chain is still a Loop.
LongValueWalk walkLongValue(const LongValueHeader& header, const LongValueRowSource& rowAt,
                            const LongValueRowVisitor& visit);

// The value bytes; throws FormatError on a damaged header or chain. Chain walks are
// bounded by the declared length and the file's size.
Bytes readLongValue(const PageFile& file, std::span<const uint8_t> field);
// The same into value (its storage reused), piece by piece straight from the cached pages.
void readLongValue(const PageFile& file, std::span<const uint8_t> field, Bytes& value);

} // namespace jet
