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

} // namespace platform
