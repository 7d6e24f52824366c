#pragma once
// Writing and freeing memo/OLE values (format in LongValue.h). Small values live in
// the row; up to one LVAL row (4076 bytes) in a single row; longer ones in a chain of
// rows of up to 4072 bytes each, every one starting with the pointer to the next.
#include "jet/TableDef.h"

#include <cstdint>
#include <span>
#include <vector>

namespace jet {

class WriteTransaction;

// Values up to this size are kept in the row itself.
inline constexpr size_t kMaxInlineLongValue = 64;

// Stores the value's bytes for `column` and gives the field the row holds.
std::vector<uint8_t> storeLongValue(WriteTransaction& tx, const TableDef& table, const Column& column,
                                    std::span<const uint8_t> data);

// Deletes the LVAL rows a row's field points at (nothing for a value kept in the row).
void releaseLongValue(WriteTransaction& tx, const TableDef& table, const Column& column,
                      std::span<const uint8_t> field);

} // namespace jet
