#pragma once
// The property blob of a catalog row (MSysObjects.LvProp), reduced to what this engine
// keeps there: which columns are Required (NOT NULL).
//
//   blob    := "MR2\0" chunk*
//   chunk   := length:u32 (whole chunk) type:u16 body
//   type 0x80 names: (length:u16 UCS-2 name)*   -- the property names, indexed below
//   type 0x00 (the object) / 0x01 (a column): block:u32 (4 + 2 + name bytes)
//            nameLength:u16 name entry*
//   entry   := length:u16 ddl:u8 dataType:u8 nameIndex:u16 valueLength:u16 value
// Required is a DDL boolean (data type 1), value 01 for yes.
#include "jet/Value.h"

#include <string>
#include <vector>

namespace jet {

// Empty when no column is required (the row then has no blob).
Bytes encodeRequiredColumns(const std::vector<std::u16string>& columns);

// The names of the columns whose Required property is yes; empty on any other blob.
std::vector<std::u16string> decodeRequiredColumns(const Bytes& blob);

} // namespace jet
