// Text conversions between narrow UTF-8 (the system's own texts), wide text (log
// messages; UTF-16 on Windows, UTF-32 on Linux) and code pages.
//
// None of these raise on bad input: a null text appends "(null)", invalid UTF-8 and
// lone surrogates become U+FFFD, a failed conversion gives an empty result. Only
// running out of memory raises std::bad_alloc. All are [any-thread].
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>

// [any-thread] Appends a NUL-terminated UTF-8 text to a wide stream; null appends
// "(null)", the empty text appends nothing.
void AppendUtf8(std::wostream& stream, const char* text);

// [any-thread] Appends the UTF-8 text given as pointer and length, up to its first NUL
// byte.
void WriteStringView(std::wostream& stream, const char* data, std::size_t length);

// [any-thread] Converts every wide character (NULs included) to the code page
// (65001 is UTF-8). Returns the empty string when the converter fails.
std::string WideToMultiByte(std::wstring_view text, unsigned codePage);

// [any-thread] The UTF-8 byte order mark (EF BB BF) followed by the text in UTF-8.
std::string WideToUtf8(const std::wstring& text);

// [any-thread] Wide form of a UTF-8 text.
std::wstring Utf8ToWide(std::string_view text);

// [any-thread] Whether the bytes are valid UTF-8 (NULs count as characters): no
// invalid or overlong sequence, no encoded surrogate, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view text);

// [any-thread] The text with each maximal invalid subsequence of UTF-8 replaced by
// U+FFFD, as every conversion here does; valid text (NULs included) comes back
// unchanged. For texts from outside that are stored and passed on as UTF-8.
std::string ValidUtf8(std::string_view text);

// [any-thread] How many wide characters of `text` fit in `units` UTF-16 units.
// `splitsPair` tells whether the limit falls inside a character that takes two units;
// on Windows such a pair is cut in half, which is why cutting texts by UTF-16 units
// and writing the cut text must give U+FFFD for that character on both platforms.
std::size_t Utf16Prefix(std::wstring_view text, std::size_t units, bool& splitsPair);

// [any-thread] Where to cut the UTF-8 `text`, which holds more than `limit` bytes, so
// that at most `limit` bytes remain and no character is split: `limit`, or the start of
// the character that the byte at `limit` continues. Never allocates.
std::size_t Utf8CutLength(const char* text, std::size_t limit);
