// The log statement: the one way every part of the plug-in logs.
//
//   LOGM(LL_WARN, "Rename ", path, " failed: ", code);   // main logger (may block)
//   LOGA(LL_WARN, " Got invalid process input -> injecting silence");  // audio thread,
//                                                          // encoder callbacks: never blocks
//
// The level test comes first: a statement whose logger does not exist yet, or whose
// level the logger does not admit, builds no record and converts no text.
// Pieces are appended in order: narrow texts (const char*, std::string) as UTF-8,
// std::string_view through WriteStringView, wide texts as they are, numbers through
// the stream's own formatting; stream manipulators (std::hex, std::dec) apply to
// the pieces after them.
#pragma once

#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>

#include "log/log_level.h"
#include "log/log_record.h"
#include "log/logger.h"
#include "text/utf8.h"

namespace logdetail {

inline void AppendPiece(std::wostream& s, const char* text) { AppendUtf8(s, text); }
inline void AppendPiece(std::wostream& s, char* text) { AppendUtf8(s, text); }
inline void AppendPiece(std::wostream& s, const std::string& text) { AppendUtf8(s, text.c_str()); }
inline void AppendPiece(std::wostream& s, std::string_view text) {
  WriteStringView(s, text.data(), text.size());
}
inline void AppendPiece(std::wostream& s, const wchar_t* text) { s << (text ? text : L"(null)"); }
inline void AppendPiece(std::wostream& s, const std::wstring& text) { s << text; }
inline void AppendPiece(std::wostream& s, std::ios_base& (*manip)(std::ios_base&)) { s << manip; }
inline void AppendPiece(std::wostream& s, char c) {
  char t[2] = {c, 0};
  AppendUtf8(s, t);
}
inline void AppendPiece(std::wostream& s, bool b) { s << b; }
template <typename T>
requires std::is_arithmetic_v<T> || std::is_pointer_v<T>
inline void AppendPiece(std::wostream& s, T v) { s << v; }

template <typename Logger, typename... Pieces>
void Emit(LogLevel level, long long line, const Pieces&... pieces) {
  CLogRecord record(level, "", line, "", nullptr);
  (AppendPiece(record.stream, pieces), ...);
  Logger::Dispatch(record);
}

}  // namespace logdetail

// [any-thread] Main logger. Must not be used on the audio thread's steady path.
#define LOGM(level, ...)                                                                     \
  do {                                                                                       \
    if (CLogger::Enabled(level)) ::logdetail::Emit<CLogger>((level), __LINE__, __VA_ARGS__); \
  } while (0)

// [any-thread] Asynchronous logger: never blocks (a full ring drops the record).
#define LOGA(level, ...)                                               \
  do {                                                                 \
    if (CAsyncLogger::Enabled(level))                                  \
      ::logdetail::Emit<CAsyncLogger>((level), __LINE__, __VA_ARGS__); \
  } while (0)
