#pragma once
// The system's texts are GBK (code page 936) byte strings; the interface keeps QString.
// This is the one place that converts between them.
#include <QString>
#include <string>

namespace platform {

// GBK bytes of text. Characters GBK cannot hold become '?'.
std::string toGbk(const QString& text);

// Text of GBK bytes, up to the first zero byte. Bytes that are not valid GBK become U+FFFD.
QString fromGbk(const std::string& bytes);

// A byte that starts a two-byte GBK character. Walking GBK text must step over whole
// characters: a trail byte can equal an ASCII letter or sign such as "]".
inline bool isGbkLeadByte(unsigned char byte)
{
    return byte >= 0x81 && byte <= 0xFE;
}

// The longest start of text of at most maxBytes bytes that does not split a character.
std::string gbkPrefix(const std::string& text, size_t maxBytes);

} // namespace platform
