#pragma once
// The system's texts are GBK (code page 936) byte strings; the interface keeps QString.
// This is the one place that converts between them; the conversion itself is GbkCodec.h.
#include "platform/GbkCodec.h"

#include <QString>
#include <string>

namespace platform {

// GBK bytes of text. Characters GBK cannot hold become '?' (GbkCodec.h).
std::string toGbk(const QString& text);

// Text of GBK bytes, up to the first zero byte. Bytes that are not valid GBK become U+FFFD
// (GbkCodec.h).
QString fromGbk(const std::string& bytes);

// The longest start of text of at most maxBytes bytes that does not split a character.
std::string gbkPrefix(const std::string& text, size_t maxBytes);

} // namespace platform
