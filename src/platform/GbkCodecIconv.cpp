// GBK conversion through iconv (POSIX systems). iconv's CP936 leaves the user-defined
// areas unmapped already, and stops at the lead byte of a pair it cannot convert, so
// replacing one unit and going on gives the rules of GbkCodec.h.
#include "platform/GbkCodec.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>

namespace platform {

namespace {

// One iconv pass; an input unit that cannot be converted is replaced and skipped.
std::string convert(const char* to, const char* from, const char* in, size_t inSize, size_t unitSize,
                    std::string_view replacement)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return {};
    std::string out;
    char buffer[4096];
    char* src = const_cast<char*>(in);
    size_t left = inSize;
    while (left > 0) {
        char* dst = buffer;
        size_t room = sizeof buffer;
        const size_t rc = iconv(cd, &src, &left, &dst, &room);
        out.append(buffer, static_cast<size_t>(dst - buffer));
        if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
            out += replacement;
            const size_t step = std::min(unitSize, left);
            src += step;
            left -= step;
        }
    }
    iconv_close(cd);
    return out;
}

} // namespace

std::string encodeGbk(std::u32string_view text)
{
    // glibc drops the language tags (U+E0000..U+E007F) without a word; they have no GBK
    // form, so they become '?' like every other such character.
    std::u32string tagsReplaced(text);
    for (char32_t& c : tagsReplaced) {
        if (c >= 0xE0000 && c <= 0xE007F)
            c = U'?';
    }
    return convert("CP936", "UTF-32LE", reinterpret_cast<const char*>(tagsReplaced.data()),
                   tagsReplaced.size() * sizeof(char32_t), sizeof(char32_t), "?");
}

std::u32string decodeGbk(std::string_view bytes)
{
    static constexpr char kReplacement[] = {'\xFD', '\xFF', '\0', '\0'}; // U+FFFD in UTF-32LE
    const std::string wide = convert("UTF-32LE", "CP936", bytes.data(), bytes.size(), 1,
                                     std::string_view(kReplacement, sizeof kReplacement));
    std::u32string text(wide.size() / sizeof(char32_t), U'\0');
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = [&](size_t k) { return char32_t(static_cast<unsigned char>(wide[4 * i + k])); };
        text[i] = byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
    }
    return text;
}

} // namespace platform
