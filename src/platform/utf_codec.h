// A portable Unicode codec between UTF-8 and the platform's wide text (UTF-16 on
// Windows, UTF-32 on Linux). Invalid input never fails: each maximal invalid
// subsequence of UTF-8 and each lone surrogate becomes U+FFFD.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// [any-thread] Appends the UTF-8 form of `count` wide characters to `out`.
void AppendUtf8FromWide(const wchar_t* text, std::size_t count, std::string& out);

// [any-thread] Appends the wide form of `count` UTF-8 bytes to `out`.
void AppendWideFromUtf8(const char* bytes, std::size_t count, std::wstring& out);

// [any-thread] Whether the bytes are well-formed UTF-8: no overlong forms, surrogates,
// code points above U+10FFFF or cut sequences.
bool IsWellFormedUtf8(const char* bytes, std::size_t count);

}  // namespace platform
