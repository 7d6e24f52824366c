#include "platform/Gbk.h"


#include <algorithm>
#include <cerrno>
#include <iconv.h>

namespace platform {

namespace {

// One iconv pass; an unconvertible input unit is replaced and skipped.
std::string convert(const char* to, const char* from, const char* in, size_t inSize,
                    size_t unitSize, const std::string& replacement)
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
        size_t rc = iconv(cd, &src, &left, &dst, &room);
        out.append(buffer, static_cast<size_t>(dst - buffer));
        if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
            out += replacement;
            size_t step = std::min(unitSize, left);
            src += step;
            left -= step;
        }
    }
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    iconv_close(cd);
    return out;
}

} // namespace

std::string toGbk(const QString& text)
{
    // Step over a whole UTF-32 unit when a character has no GBK form.
    const std::u32string wide = text.toStdU32String();
    return convert("CP936", "UTF-32LE", reinterpret_cast<const char*>(wide.data()),
                   wide.size() * sizeof(char32_t), sizeof(char32_t), "?");
}

QString fromGbk(const std::string& bytes)
{
    const size_t end = bytes.find('\0');
    const std::string text = bytes.substr(0, end);
    const std::string utf8 = convert("UTF-8", "CP936", text.data(), text.size(), 1, "\xEF\xBF\xBD");
    return QString::fromUtf8(utf8);
}

std::string gbkPrefix(const std::string& text, size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    size_t end = 0;
    while (end < text.size()) {
        const size_t width = isGbkLeadByte(static_cast<unsigned char>(text[end])) ? 2 : 1;
        if (end + width > maxBytes)
            break;
        end += width;
    }
    return text.substr(0, end);
}

} // namespace platform
