#pragma once
// Text as Jet stores it: UCS-2LE, optionally "compressed" (FF FE + runs toggled by 00),
// or in Jet 3 files an 8-bit code page (1252). Plus UTF-8 conversion for the edges.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace jet {

// Decodes a Jet 4 text value (plain UCS-2LE, or compressed when it starts FF FE).
// An odd trailing byte of a plain value is dropped.
std::u16string decodeJet4Text(std::span<const uint8_t> bytes);
// The same, appended to out (whose storage is reused).
void appendJet4Text(std::span<const uint8_t> bytes, std::u16string& out);

// Decodes Jet 3 single-byte text in code page 1252.
std::u16string decodeCodePage1252(std::span<const uint8_t> bytes);
void appendCodePage1252(std::span<const uint8_t> bytes, std::u16string& out);

// Table and column names compare without regard to ASCII case, as in Access.
bool sameJetName(std::u16string_view a, std::u16string_view b);

std::string toUtf8(std::u16string_view text);   // unpaired surrogates become U+FFFD
void appendUtf8(std::u16string_view text, std::string& out);
std::u16string fromUtf8(std::string_view text); // invalid sequences become U+FFFD

} // namespace jet
