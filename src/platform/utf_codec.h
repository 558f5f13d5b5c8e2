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

// The single steps of the conversions above, for writers into fixed storage. None of
// them allocates.

// [any-thread] Decodes one code point from UTF-8 at `p` (before `end`, not equal to
// it) and advances `p`; an invalid sequence gives U+FFFD and is consumed up to the
// first byte that cannot continue it.
char32_t DecodeUtf8(const unsigned char*& p, const unsigned char* end);
// [any-thread] Decodes one code point from wide text at `p` (before `end`, not equal
// to it) and advances `p`; a lone surrogate gives U+FFFD.
char32_t DecodeWide(const wchar_t*& p, const wchar_t* end);
// [any-thread] Writes the UTF-8 form of the code point `c` (at most 4 bytes) to `out`
// and returns its length.
std::size_t EncodeUtf8(char32_t c, char* out);

}  // namespace platform
