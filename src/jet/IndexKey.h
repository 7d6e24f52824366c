#pragma once
// Index keys as Jet 4 stores them in index pages.
//
// A key is the concatenation of one part per index column, in index order:
//
//   part      := flag value?
//   flag      := 0x7F value follows (ascending)   | 0x00 NULL (ascending)
//              | 0x80 value follows (descending)  | 0xFF NULL (descending)
//
//   Byte                  the byte; descending: inverted
//   Integer, Long,        big-endian two's complement with the top bit flipped;
//   Currency                descending: then every byte inverted
//   Single, Double,       big-endian IEEE; sign clear: top bit flipped, sign set: every
//   Date/Time               byte inverted; descending: every byte inverted once more
//   Boolean               never NULL: ascending 7F 00 (true) / 7F FF (false),
//                           descending 80 FF (true) / 80 00 (false)
//   Text, Memo            "General" (legacy) sort codes, see GeneralSortOrder.h
//
// Since descending columns are inverted inside the key bytes, every index orders its
// entries by plain unsigned byte comparison of the keys, then by the row they point to.
// Anything this file cannot encode exactly (an unknown type, a text sort order other than
// General, a value outside its column's range) is reported as a failure, so a writer
// refuses the change instead of filing a key where Access would never look for it.
#include "jet/TableDef.h"

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace jet {

// A text column's collation: the LCID (descriptor offsets 11-13: language, then sort id)
// and version byte (offset 14) of its column descriptor.
struct SortOrder {
    uint32_t lcid = 1033;
    uint8_t version = 0;
    bool operator==(const SortOrder&) const = default;
};

// "General" as Access 2000-2003 write it; the only text collation encoded here.
inline constexpr SortOrder kGeneralLegacySortOrder{1033, 0};

inline SortOrder sortOrderOf(const Column& c) { return {c.sortOrder, c.sortVersion}; }

// "General (LCID 1033)", or "LCID 2052 (0x0804)" with ", version N" when N is not 0.
std::string describeSortOrder(SortOrder order);

// The first text or memo column of a real index whose sort order is not General, or null.
// Keys in such an order cannot be written here: the index can be read, never changed.
const Column* columnInOtherSortOrder(const TableDef& table, const RealIndex& index);

struct KeyColumn {
    ColumnType type = ColumnType::Long;
    bool ascending = true;
    SortOrder sortOrder = kGeneralLegacySortOrder; // read for Text and Memo only
};

// One column value as the row holds it: NULL, a boolean, an integer (Byte, Integer,
// Long, and Currency as its stored count of 1/10000 units), a floating value (Single,
// Double, Date/Time as days since 1899-12-30) or UTF-16 text.
using KeyValue = std::variant<std::monostate, bool, int64_t, double, std::u16string>;

enum class KeyError {
    None,
    UnsupportedType,        // a column type without a key encoding here
    UnsupportedSortOrder,   // text collated other than General (legacy)
    ValueOutOfRange,        // an integer the column type cannot hold
    WrongValueKind,         // e.g. text given for a Long column
    ColumnCountMismatch,    // encodeKey with different numbers of columns and values
};

const char* describeKeyError(KeyError error);

// Whether values of a column type have a key form here.
bool hasKeyEncoding(ColumnType type);

// Appends one column's part to key. On failure key is left as it was.
KeyError appendKeyColumn(std::vector<uint8_t>& key, const KeyColumn& column, const KeyValue& value);

// The whole key of one row for an index over the given columns. On failure key is empty.
KeyError encodeKey(std::span<const KeyColumn> columns, std::span<const KeyValue> values,
                   std::vector<uint8_t>& key);

// Access's order of index entries: unsigned byte order of the keys (a key that is a prefix
// of another comes first), equal keys by row pointer. Negative, zero or positive.
int compareIndexEntries(std::span<const uint8_t> keyA, RowPointer rowA,
                        std::span<const uint8_t> keyB, RowPointer rowB);

} // namespace jet
