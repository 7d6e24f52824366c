#include "platform/Gbk.h"

namespace platform {

std::string toGbk(const QString& text)
{
    return encodeGbk(text.toStdU32String());
}

QString fromGbk(const std::string& bytes)
{
    // Qt makes room for a surrogate pair per character when it converts from UTF-32; a
    // listing keeps many of these strings, so they give the spare room back.
    QString text = QString::fromStdU32String(decodeGbk(std::string_view(bytes).substr(0, bytes.find('\0'))));
    text.squeeze();
    return text;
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
