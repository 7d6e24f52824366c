/*
 * Converts between the byte encodings Jet stores text in and UTF-16, and between UTF-16 and UTF-8.
 * Each returning form calls its appending form, so callers building one long string can reuse its
 * storage. The appending forms size the output for the worst case and then trim it. Malformed
 * input never throws: bad UTF-8 and unpaired surrogates become U+FFFD, and trailing bytes that
 * cannot make a character are dropped.
 */
#include "jet/Text.h"

namespace jet {

std::u16string decodeJet4Text(std::span<const uint8_t> bytes)
{
    std::u16string out;
    appendJet4Text(bytes, out);
    return out;
}

void appendJet4Text(std::span<const uint8_t> bytes, std::u16string& out)
{
    // The two marker bytes only select the compressed form; they are skipped, not decoded. For
    // example, FF FE 41 42 00 3A 26 gives 'A' and 'B', then the 00 switches to two-byte mode and
    // the last pair gives U+263A.
    if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        // Compressed: starts with one byte per character; a 00 byte switches between
        // one-byte and two-byte (UCS-2LE) runs. Never more characters than bytes: they
        // are written into that much room, which is then cut to what was written.
        const size_t at = out.size();
        out.resize(at + bytes.size());
        char16_t* next = out.data() + at;
        bool compressed = true;
        size_t i = 2;
        while (i < bytes.size()) {
            if (bytes[i] == 0) {
                compressed = !compressed;
                ++i;
            } else if (compressed) {
                *next++ = bytes[i++];
            } else if (i + 1 < bytes.size()) {
                *next++ = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
                i += 2;
            } else {
                break; // an odd last byte cannot hold a character
            }
        }
        out.resize(static_cast<size_t>(next - out.data()));
        return;
    }
    const size_t at = out.size();
    out.resize(at + bytes.size() / 2);
    // Pairs are read little-endian, and the bound stops before a lone last byte, matching the
    // bytes.size() / 2 characters made room for.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        out[at + i / 2] = static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
}

std::u16string decodeCodePage1252(std::span<const uint8_t> bytes)
{
    std::u16string out;
    appendCodePage1252(bytes, out);
    return out;
}

void appendCodePage1252(std::span<const uint8_t> bytes, std::u16string& out)
{
    // 0x80..0x9F differ from Latin-1; 0 marks the five unassigned positions.
    static const char16_t high[32] = {
        0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
    out.reserve(out.size() + bytes.size());
    // Bytes outside 0x80..0x9F become the code point of the same value, so each byte always gives
    // exactly one code unit.
    for (uint8_t b : bytes)
        out.push_back(b >= 0x80 && b < 0xA0 ? high[b - 0x80] : char16_t(b));
}

bool sameJetName(std::u16string_view a, std::u16string_view b)
{
    // Only a-z are folded to A-Z; accented and other non-ASCII letters must match exactly.
    auto fold = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; };
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i]))
            return false;
    return true;
}

std::string toUtf8(std::u16string_view text)
{
    std::string out;
    appendUtf8(text, out);
    return out;
}

void appendUtf8(std::u16string_view text, std::string& out)
{
    // Written into room for the longest form (three bytes a code unit; a surrogate pair's
    // four bytes fit in its six), which is then cut to what was written.
    const size_t at = out.size();
    out.resize(at + 3 * text.size());
    char* next = out.data() + at;
    for (size_t i = 0; i < text.size(); ++i) {
        uint32_t c = text[i];
        // A high surrogate followed by a low one is joined into one code point: D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written as four bytes.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            *next++ = static_cast<char>(c);
        } else if (c < 0x800) {
            *next++ = static_cast<char>(0xC0 | (c >> 6));
            *next++ = static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            *next++ = static_cast<char>(0xE0 | (c >> 12));
            *next++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *next++ = static_cast<char>(0x80 | (c & 0x3F));
        } else {
            *next++ = static_cast<char>(0xF0 | (c >> 18));
            *next++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            *next++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            *next++ = static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    out.resize(static_cast<size_t>(next - out.data()));
}

std::u16string fromUtf8(std::string_view text)
{
    std::u16string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        uint8_t b = static_cast<uint8_t>(text[i]);
        // The lead byte gives the number of continuation bytes. A continuation byte or 0xF8..0xFF
        // as lead gives -1, which marks the sequence invalid before minimum is ever indexed with
        // it.
        int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
        uint32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
        bool valid = extra >= 0 && i + extra < text.size();
        for (int k = 1; valid && k <= extra; ++k) {
            uint8_t cont = static_cast<uint8_t>(text[i + k]);
            valid = (cont >> 6) == 2;
            c = (c << 6) | (cont & 0x3F);
        }
        static const uint32_t minimum[4] = {0, 0x80, 0x800, 0x10000};
        // Overlong forms (C0 80 decodes to 0, below its minimum of 0x80), values past U+10FFFF and
        // encoded surrogates are refused. Only the lead byte is consumed, so the bytes after it
        // are tried again as new sequences.
        if (!valid || c < minimum[extra] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        i += extra + 1;
        // Code points above U+FFFF become a surrogate pair, the reverse of the joining in
        // appendUtf8.
        if (c >= 0x10000) {
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

} // namespace jet
