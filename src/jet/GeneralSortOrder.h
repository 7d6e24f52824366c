#pragma once
// Text keys in the "General" sort order of Access 2000-2003 (sort LCID 1033, version 0).
//
// Every UTF-16 code unit has one of five kinds; the codes are the generated table of
// GeneralSortOrderCodes.h:
//
//   ignored        contributes nothing (U+0000, unassigned code units, many combining marks)
//   simple         one to four "inline" bytes: letters, digits, most punctuation, CJK
//                  ideographs, Hangul, Greek, Cyrillic. Case is not recorded, so 'a' and
//                  'A' have the same key, and full-width forms share the ASCII codes.
//   international  inline bytes (the base letter) and one or two "extra" bytes (the accent),
//                  a two-bit flag (kana), or both. Surrogates are international: two inline
//                  bytes computed from the code unit, and the extra byte 0x3F.
//   unprintable    no inline bytes; an entry in a separate list that records its position
//                  (control characters, apostrophe, hyphen, soft hyphen, some dashes)
//   modifier       no inline bytes; added to the last extra byte (some combining marks)
//
// One value (its first 255 code units, trailing spaces dropped) is encoded as
//
//   text      := inline* 0x01 extras? tail? 0x00
//   extras    := per inline position up to the last one with extra bytes: 0x02 where it has
//                none, else its extra bytes; trailing bytes 0x00..0x02 dropped. A modifier
//                adds to the last extra byte so far (padding first to its position); one met
//                before any extra byte is a one-byte prefix of the extras.
//   tail      := 0x01 0x01 flags? unprints?              when there are flags or unprintables
//   flags     := (0x80 | a<<4 | b<<2 | c)* FF 02 80 FF 80 [FF if unprints follow]
//                the two-bit flags in order, three to a byte, trailing 3s dropped
//   unprints  := 0x01 (offset:u16be 0x06 code)+           one per unprintable character
//   offset    := 0x8000 | (7 + 4 * q), q = the unprintable's place counted in extra bytes:
//                bytes in the extras so far + inline positions since the extras' last
//                position - the prefix
//
// Descending: a 0x00 is appended, every byte of the value is inverted, then 0x00 follows.
#include <cstdint>
#include <string_view>
#include <vector>

namespace jet {

// Appends the encoded text (without the column's flag byte) to out.
void appendGeneralLegacyText(std::vector<uint8_t>& out, std::u16string_view text, bool ascending);

} // namespace jet
