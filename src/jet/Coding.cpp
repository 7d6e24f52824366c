/*
 * Appends little-endian integers and UCS-2 text to a byte buffer, and turns the 12-byte memo/OLE
 * field header into its parts and back, with the first word split into kind bits and a 30-bit
 * length.
 */
#include "jet/Coding.h"

namespace jet {

void appendU16(Bytes& b, uint16_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

void appendU32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

void appendUcs2(Bytes& b, std::u16string_view text)
{
    for (char16_t c : text)
        appendU16(b, c);
}

std::optional<LongValueHeader> decodeLongValueHeader(std::span<const uint8_t> field)
{
    if (field.size() < kLongValueHeaderSize)
        return std::nullopt;
    const uint32_t word = getU32(field, 0);
    // The kind keeps the two top bits in place and the length is the low 30 bits; e.g. 0x40000010
    // reads as kind LongValueSingle with length 16.
    return LongValueHeader{word & kLongValueKindMask, word & kMaxLongValueLength, RowPointer::fromDisk(getU32(field, 4))};
}

Bytes encodeLongValueHeader(const LongValueHeader& header)
{
    Bytes field;
    field.reserve(kLongValueHeaderSize);
    appendU32(field, header.kind | header.length);
    appendU32(field, header.first.toDisk());
    // The unused third word is written as zero.
    appendU32(field, 0);
    return field;
}

} // namespace jet
