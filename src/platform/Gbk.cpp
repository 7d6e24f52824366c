#include "platform/Gbk.h"

namespace platform {

std::string toGbk(const QString& text)
{
    return encodeGbk(text.toStdU32String());
}

QString fromGbk(const std::string& bytes)
{
    return QString::fromStdU32String(decodeGbk(std::string_view(bytes).substr(0, bytes.find('\0'))));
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
