// Reading host-supplied texts as integers and flags.
//
// Host parameters and host values arrive as free text. Both are read with the same
// two building blocks: a whole-text integer in the C library's automatic base, and
// the yes/no words.
#pragma once

#include <optional>
#include <string>

// [any-thread] The text as one integer: leading white space and a sign are allowed,
// "0x"/"0X" introduces hexadecimal, a leading "0" octal, anything else is decimal,
// and the number must end exactly at the end of the text (up to its first NUL).
// None when no digit was read or something follows the number. Numbers beyond the
// 64-bit range give the nearest 64-bit limit on every platform.
std::optional<long long> ParseWholeInteger(const std::string& text);

// [any-thread] "true", "yes", "y" give true and "false", "no", "n" give false, in any
// ASCII case; any other text gives none.
std::optional<bool> ParseFlagWord(const std::string& text);

// [any-thread] The reading of a host parameter as a flag: an empty text is true; a
// whole integer is true when above 0; the yes/no words; anything else is true. So a
// flag that is present counts as set unless it says otherwise.
bool ParseFlagText(const std::string& text);
