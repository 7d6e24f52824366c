#pragma once
// Writing a Jet 4 table definition: the inverse of decodeTableDef (TableDef.h has the
// layout). The TableDef must be complete: columns numbered, fixed offsets and var
// indexes assigned, usage-map row pointers and index root pages set.
#include "jet/TableDef.h"
#include "jet/Value.h"

#include <cstdint>
#include <vector>

namespace jet {

// The logical definition string (tdef_len = its size). Columns are written in the
// order given; the reader sorts them by number.
Bytes encodeTableDef(const TableDef& table);

// How many 0x02 pages a definition string of this length takes.
size_t tableDefPageCount(size_t length);

// Splits the string over `chain` (tableDefPageCount pages): the first page carries the
// string's own header, each continuation an 8-byte header 02 01 free next.
std::vector<Bytes> tableDefPages(const Bytes& definition, const std::vector<uint32_t>& chain);

} // namespace jet
