#pragma once
// Text keys in the "General" sort order of Access 2000-2007 (sort LCID 1033, version 0).
//
// Every character has one of four classes; the codes of U+0000..U+00FF are the table in
// GeneralSortOrder.cpp:
//
//   ignored      contributes nothing (U+0000)
//   simple       one or two "inline" bytes: letters, digits, most punctuation. Case is not
//                recorded, so 'a' and 'A' have the same key.
//   accented     one inline byte (the base letter) plus one "extra" byte for the accent
//   unprintable  no inline bytes; an entry in a separate list that records its position
//                (control characters, apostrophe, hyphen, soft hyphen)
//
// One value (at most 255 characters, trailing spaces dropped) is encoded as
//
//   text       := inline* 0x01 extras? unprints? 0x00
//   extras     := one byte per inline position up to the last accented character:
//                 0x02 where the character has no accent, else its extra byte
//   unprints   := 0x01 0x01 0x01 (offset:u16be 0x06 code)+   for each unprintable character
//   offset     := 0x8000 | (7 + 4 * number of inline characters before it)
//
// Descending: a 0x00 is appended, every byte of the value is inverted, then 0x00 follows.
// Characters above U+00FF need the 63 000-entry extension table of the same collation,
// which this engine does not carry: such values are refused.
#include "jet/IndexKey.h"

#include <string_view>

namespace jet {

// Appends the encoded text (without the column's flag byte) to out. On failure (a
// character above U+00FF) out is left as it was.
KeyError appendGeneralLegacyText(std::vector<uint8_t>& out, std::u16string_view text, bool ascending);

} // namespace jet
