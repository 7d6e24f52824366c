#pragma once
// GBK (code page 936) in plain C++, with one implementation per operating system
// (GbkCodecIconv.cpp, GbkCodecWin32.cpp) that give the same result for every input:
//
// - Decoding walks the bytes one character at a time. A byte below 0x80 is itself, 0x80
//   is the euro sign, and a lead byte (0x81..0xFE) forms one character with the byte after
//   it. A byte or pair that GBK does not map, a lead byte alone at the end among them,
//   becomes U+FFFD, and decoding goes on at the next byte.
// - Encoding turns each character that GBK cannot hold into '?'.
//
// GBK's user-defined areas (lead bytes AA..AF and F8..FE with the upper trails, A1..A7 with
// the lower ones, and a few single places) hold no standard character: Windows maps them
// to the private use area U+E000..U+F8FF, iconv not at all. Both count them as unmapped,
// so a text converts the same on every system.
#include <string>
#include <string_view>

namespace platform {

std::string encodeGbk(std::u32string_view text);

std::u32string decodeGbk(std::string_view bytes);

// A byte that starts a two-byte GBK character. Walking GBK text must step over whole
// characters: a trail byte can equal an ASCII letter or sign such as "]".
inline bool isGbkLeadByte(unsigned char byte)
{
    return byte >= 0x81 && byte <= 0xFE;
}

// A byte that can end a two-byte GBK character: 0x40..0xFE but 0x7F. A lead byte followed
// by anything else (a control character, "/", a digit) starts no character.
inline bool isGbkTrailByte(unsigned char byte)
{
    return byte >= 0x40 && byte <= 0xFE && byte != 0x7F;
}

// The private use area, where Windows puts the user-defined areas.
inline bool isPrivateUse(char32_t c)
{
    return c >= 0xE000 && c <= 0xF8FF;
}

} // namespace platform
