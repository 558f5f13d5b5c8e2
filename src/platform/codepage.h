// Conversion between wide text and the platform's code pages.
//
// Wide text is UTF-16 on Windows and UTF-32 on Linux. Code page 65001 is UTF-8.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

inline constexpr unsigned kCodePageUtf8 = 65001;

// [any-thread] Converts `count` wide characters (NULs included) to the code page and
// appends the bytes to `out`. Characters the code page lacks take the converter's
// default mapping; lone surrogates become U+FFFD in UTF-8. Returns false when the
// converter fails (an unknown code page, for instance); `out` is then unchanged.
bool WideToCodePage(const wchar_t* text, std::size_t count, unsigned codePage, std::string& out);

// [any-thread] Converts `count` bytes in the code page to wide text and appends it to
// `out`. Invalid sequences become U+FFFD. Returns false when the converter fails;
// `out` is then unchanged.
bool CodePageToWide(const char* bytes, std::size_t count, unsigned codePage, std::wstring& out);

}  // namespace platform
