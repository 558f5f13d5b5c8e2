// Log levels: smaller numbers are more severe. A logger admits a record when the
// record's level is less than or equal to the logger's level.
#pragma once

#include <cstdint>

using LogLevel = std::int32_t;

inline constexpr LogLevel LL_FATAL = 1;
inline constexpr LogLevel LL_ERROR = 2;
inline constexpr LogLevel LL_WARN = 3;
inline constexpr LogLevel LL_INFO = 4;
inline constexpr LogLevel LL_VERB = 5;
inline constexpr LogLevel LL_VERB2 = 6;
inline constexpr LogLevel LL_VERB3 = 7;
inline constexpr LogLevel LL_VERB4 = 8;
inline constexpr LogLevel LL_VERB5 = 9;
inline constexpr LogLevel LL_DEBUG = 10;

// [any-thread] "FATAL" ... "DEBUG"; "NONE" for any other value. Static text.
const char* LogLevelName(LogLevel level);
