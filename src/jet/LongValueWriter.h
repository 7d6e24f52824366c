#pragma once
// Writing and freeing memo/OLE values in a transaction (how a value is laid out:
// LongValue.h): the LVAL rows go onto the column's own pages through the row store.
#include "jet/TableDef.h"

#include <cstdint>
#include <span>
#include <vector>

namespace jet {

class WriteTransaction;

// Stores the value's bytes for `column` and gives the field the row holds.
std::vector<uint8_t> storeLongValue(WriteTransaction& tx, const TableDef& table, const Column& column,
                                    std::span<const uint8_t> data);

// Deletes the LVAL rows a row's field points at (nothing for a value kept in the row).
void releaseLongValue(WriteTransaction& tx, const TableDef& table, const Column& column,
                      std::span<const uint8_t> field);

} // namespace jet
