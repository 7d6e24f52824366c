#pragma once
// Page 0, the database header.
//
//   0x00 u8 0 | 0x04 "Standard Jet DB\0" | 0x14 u8 version (0 Jet 3, 1 Jet 4)
//   0x18..0x97 (Jet 3: ..0x95) masked: XOR with the RC4 keystream of key C7 DA 39 6B.
//   In the unmasked bytes:
//   0x3C u16 code page | 0x3E u32 db_key | 0x42 password (Jet 4: 40 bytes UCS-2 XOR the
//   creation-date mask; Jet 3: 20 bytes, 8-bit) | 0x6E u16 sort LCID | 0x72 f64 created
#include "jet/Format.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace jet {

struct Header {
    Version version = Version::Jet4;
    uint16_t codePage = 0;
    uint32_t dbKey = 0;
    uint32_t sortOrder = 0;      // the default text sort order: LCID, sort id included
    uint8_t sortVersion = 0;     // Jet 4 only
    double created = 0;          // Jet 4 only
    std::u16string password;     // empty = none
};

// Reads the version byte; throws FormatError when the page is not a Jet 3/4 header.
Version detectVersion(std::span<const uint8_t> firstBytes);

// Unmasks and decodes the header from page 0. Throws FormatError on a short page.
Header decodeHeader(std::span<const uint8_t> page0);

// XORs the masked region of a header page in place (masking and unmasking are one step).
void applyHeaderMask(std::span<uint8_t> page0, Version version);

} // namespace jet
