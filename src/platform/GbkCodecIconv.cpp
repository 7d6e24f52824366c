// GBK conversion through iconv (POSIX systems). iconv's CP936 leaves the user-defined
// areas unmapped already, and stops at the lead byte of a pair it cannot convert, so
// replacing one unit and going on gives the rules of GbkCodec.h.
#include "platform/GbkCodec.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>

namespace platform {

namespace {

// A conversion descriptor kept for the thread's life: opening one looks the converters
// up by name each time, which cost a record cursor a tenth of its walk over a table.
class Descriptor {
public:
    Descriptor(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Descriptor()
    {
        if (ok())
            iconv_close(cd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    // Back to the initial state, as a new descriptor starts.
    iconv_t reset()
    {
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        return cd_;
    }

private:
    iconv_t cd_;
};

// One iconv pass; an input unit that cannot be converted is replaced and skipped.
std::string convert(Descriptor& descriptor, const char* in, size_t inSize, size_t unitSize,
                    std::string_view replacement)
{
    if (!descriptor.ok())
        return {};
    iconv_t cd = descriptor.reset();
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
    thread_local Descriptor toGbk("CP936", "UTF-32LE");
    return convert(toGbk, reinterpret_cast<const char*>(tagsReplaced.data()),
                   tagsReplaced.size() * sizeof(char32_t), sizeof(char32_t), "?");
}

std::u32string decodeGbk(std::string_view bytes)
{
    static constexpr char kReplacement[] = {'\xFD', '\xFF', '\0', '\0'}; // U+FFFD in UTF-32LE
    thread_local Descriptor fromGbk("UTF-32LE", "CP936");
    const std::string wide = convert(fromGbk, bytes.data(), bytes.size(), 1,
                                     std::string_view(kReplacement, sizeof kReplacement));
    std::u32string text(wide.size() / sizeof(char32_t), U'\0');
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = [&](size_t k) { return char32_t(static_cast<unsigned char>(wide[4 * i + k])); };
        text[i] = byte(0) | byte(1) << 8 | byte(2) << 16 | byte(3) << 24;
    }
    return text;
}

} // namespace platform
