#pragma once
// The schema language of `taolin-db create` (UTF-8 text; names may be any letters,
// Chinese included, or [bracketed]; keywords in any case; -- starts a comment):
//
//   schema     := (statement ";")* statement? 
//   statement  := CREATE TABLE name "(" column ("," column)* ("," PRIMARY KEY "(" names ")")? ")"
//               | CREATE [UNIQUE] INDEX name ON name "(" name [ASC|DESC] ("," ...)* ")"
//   column     := name type [NOT NULL]
//   type       := TEXT["(" n ")"] | MEMO | BYTE | SHORT | LONG | COUNTER | SINGLE | DOUBLE
//               | CURRENCY | DATETIME | BIT | BINARY "(" n ")"
// TEXT without a size is TEXT(255). The primary key is an index named PrimaryKey.
#include "jet/FileCreator.h"
#include "jet/Result.h"

#include <string_view>
#include <vector>

namespace jet {

// The tables the text declares, validated (validateSchema). Errors name the line.
Result<std::vector<TableSpec>> parseSchema(std::string_view text);

} // namespace jet
