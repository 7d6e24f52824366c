#pragma once
// Command lines of the Windows tests' child processes: arguments come in UTF-8 and go to
// CreateProcessW as one wide string, each quoted so that CommandLineToArgvW (and the C
// runtime) split it back as it was.
#include <windows.h>

#include <string>

namespace testsupport {

inline std::wstring wide(const std::string& utf8)
{
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(size_t(size > 0 ? size : 0), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), size);
    return out;
}

// Backslashes count only before a quote: doubled there, with the quote escaped.
inline std::wstring quoted(const std::wstring& word)
{
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (const wchar_t c : word) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

} // namespace testsupport
