#pragma once
// Reading a table's rows in table order: the table's data pages (its owned-pages
// usage map) in ascending page order, slots in order. A moved row is listed where
// its bytes are, which is where mdb-export lists it; its home slot (holding the
// pointer) is kept as its location.
#include "jet/TableDef.h"
#include "jet/Value.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace jet {

class PageFile;

struct Row {
    RowPointer location; // home slot: what indexes point at; update/delete address it
    RowPointer data;     // where the bytes are; differs from location for moved rows
    std::vector<Value> values; // one per TableDef::columns entry, same order
};

// Where each live row of the table is, in table order. Throws FormatError.
std::vector<Row> locateRows(const PageFile& file, const TableDef& table);

// Every live row's bytes in table order, undecoded: onRow(location, data, bytes) returns
// false to stop. Gives the number of rows met. Throws FormatError.
using RowBytesVisitor = std::function<bool(RowPointer location, RowPointer data, std::span<const uint8_t> bytes)>;
uint64_t walkRowBytes(const PageFile& file, const TableDef& table, const RowBytesVisitor& onRow);

// Decodes every live row in table order; onRow returns false to stop. Throws FormatError.
uint64_t scanTable(const PageFile& file, const TableDef& table, const std::function<bool(const Row&)>& onRow);

// The row whose home slot is location, decoded (a moved row is followed to its bytes);
// nothing when that slot holds no live row of the table any more. Throws FormatError,
// also when the page is no longer a row-holding page.
std::optional<Row> readRow(const PageFile& file, const TableDef& table, RowPointer location);
// The same for several rows in one go (one operation, one decoder).
std::vector<std::optional<Row>> readRows(const PageFile& file, const TableDef& table,
                                         std::span<const RowPointer> locations);

} // namespace jet
