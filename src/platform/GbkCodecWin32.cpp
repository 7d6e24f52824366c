// GBK conversion through Windows' code page 936. Windows converts a whole text at once,
// maps the user-defined areas into the private use area and replaces what it cannot
// convert in its own way, so the text goes through one character at a time to keep the
// rules of GbkCodec.h.
#include "platform/GbkCodec.h"

#include <windows.h>

namespace platform {

namespace {

constexpr UINT kGbk = 936;
constexpr char32_t kReplacement = 0xFFFD;

// The character of one GBK unit (one byte, or a lead byte and its trail); false when GBK
// does not map it.
bool decodeUnit(std::string_view unit, char32_t& out)
{
    wchar_t wide[2];
    const int n = MultiByteToWideChar(kGbk, MB_ERR_INVALID_CHARS, unit.data(), static_cast<int>(unit.size()), wide, 2);
    if (n != 1 || isPrivateUse(wide[0]) || (wide[0] >= 0xD800 && wide[0] <= 0xDFFF))
        return false;
    out = wide[0];
    return true;
}

// The GBK bytes of one character; false when GBK cannot hold it.
bool encodeCharacter(char32_t c, std::string& out)
{
    if (isPrivateUse(c) || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
        return false;
    wchar_t wide[2];
    int length = 1;
    if (c > 0xFFFF) {
        wide[0] = static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
        wide[1] = static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        length = 2;
    } else {
        wide[0] = static_cast<wchar_t>(c);
    }
    char bytes[8];
    BOOL usedDefault = FALSE;
    const int n = WideCharToMultiByte(kGbk, WC_NO_BEST_FIT_CHARS, wide, length, bytes, sizeof bytes, nullptr, &usedDefault);
    if (n <= 0 || usedDefault)
        return false;
    out.append(bytes, static_cast<size_t>(n));
    return true;
}

} // namespace

std::string encodeGbk(std::u32string_view text)
{
    std::string out;
    out.reserve(text.size() * 2);
    for (const char32_t c : text) {
        if (c < 0x80)
            out += static_cast<char>(c);
        else if (!encodeCharacter(c, out))
            out += '?';
    }
    return out;
}

std::u32string decodeGbk(std::string_view bytes)
{
    std::u32string out;
    out.reserve(bytes.size());
    size_t at = 0;
    while (at < bytes.size()) {
        const auto first = static_cast<unsigned char>(bytes[at]);
        if (first < 0x80) {
            out += first;
            ++at;
            continue;
        }
        const size_t width = isGbkLeadByte(first) && at + 1 < bytes.size() ? 2 : 1;
        char32_t c;
        if (decodeUnit(bytes.substr(at, width), c)) {
            out += c;
            at += width;
        } else {
            out += kReplacement;
            ++at;
        }
    }
    return out;
}

} // namespace platform
