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
//
// LOGA writes the same text without a stream, into the fixed storage of a
// CAsyncLogRecord: nothing allocates or locks on the logging thread. It takes the same
// pieces except pointers, formats numbers as a default wide stream does (integers in
// decimal or, after std::hex, in hexadecimal; floating point as %g with six digits, a
// NaN's sign as the platform's printf shows it; bools as 1 and 0), knows the
// manipulators std::hex and std::dec only, and cuts the message after
// CLogText::kMaxBytes bytes of UTF-8.
#pragma once

#include <cstring>
#include <cwchar>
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
  std::wostream& stream = record.stream.Get();
  (AppendPiece(stream, pieces), ...);
  Logger::Dispatch(record);
}

// The pieces of an asynchronous statement, written into fixed storage.
struct FixedPieces {
  CLogTextWriter writer;
  bool hex = false;
};

inline void AppendFixed(FixedPieces& s, const char* text) {
  if (text == nullptr) text = "(null)";
  s.writer.AppendUtf8(text, std::strlen(text));
}
inline void AppendFixed(FixedPieces& s, char* text) { AppendFixed(s, static_cast<const char*>(text)); }
inline void AppendFixed(FixedPieces& s, const std::string& text) { AppendFixed(s, text.c_str()); }
inline void AppendFixed(FixedPieces& s, std::string_view text) {
  if (text.data() == nullptr) return;
  const void* nul = std::memchr(text.data(), '\0', text.size());
  s.writer.AppendUtf8(text.data(), nul ? static_cast<std::size_t>(static_cast<const char*>(nul) -
                                                                 text.data())
                                       : text.size());
}
inline void AppendFixed(FixedPieces& s, const wchar_t* text) {
  if (text == nullptr) text = L"(null)";
  s.writer.AppendWide(text, std::wcslen(text));
}
inline void AppendFixed(FixedPieces& s, const std::wstring& text) {
  s.writer.AppendWide(text.data(), text.size());
}
inline void AppendFixed(FixedPieces& s, std::ios_base& (*manip)(std::ios_base&)) {
  if (manip == &std::hex) s.hex = true;
  if (manip == &std::dec) s.hex = false;
}
inline void AppendFixed(FixedPieces& s, char c) {
  if (c != '\0') s.writer.AppendUtf8(&c, 1);
}
inline void AppendFixed(FixedPieces& s, bool b) { s.writer.AppendUnsigned(b ? 1 : 0, false); }
template <typename T>
requires std::is_arithmetic_v<T>
inline void AppendFixed(FixedPieces& s, T v) {
  if constexpr (std::is_floating_point_v<T>) {
    s.writer.AppendFloating(static_cast<double>(v));
  } else if constexpr (std::is_same_v<T, signed char> || std::is_same_v<T, unsigned char>) {
    AppendFixed(s, static_cast<char>(v));  // a stream prints these as characters
  } else if constexpr (std::is_signed_v<T>) {
    // In hexadecimal a stream prints a negative number's bits, as its unsigned type.
    if (s.hex)
      s.writer.AppendUnsigned(static_cast<std::make_unsigned_t<T>>(v), true);
    else
      s.writer.AppendSigned(v);
  } else {
    s.writer.AppendUnsigned(v, s.hex);
  }
}

template <typename... Pieces>
void EmitAsync(LogLevel level, long long line, const Pieces&... pieces) {
  CAsyncLogRecord record(level, line);
  FixedPieces fixed{record.Writer()};
  (AppendFixed(fixed, pieces), ...);
  CAsyncLogger::Dispatch(record);
}

// A statement through the logger a template parameter names (code shared by both
// kinds of callers): the asynchronous logger's record in fixed storage, the main
// logger's with its stream.
template <typename Logger, typename... Pieces>
void EmitThrough(LogLevel level, long long line, const Pieces&... pieces) {
  if (!Logger::Enabled(level)) return;
  if constexpr (std::is_same_v<Logger, CAsyncLogger>)
    EmitAsync(level, line, pieces...);
  else
    Emit<Logger>(level, line, pieces...);
}

}  // namespace logdetail

// [any-thread] Main logger. Must not be used on the audio thread's steady path.
#define LOGM(level, ...)                                                                     \
  do {                                                                                       \
    if (CLogger::Enabled(level)) ::logdetail::Emit<CLogger>((level), __LINE__, __VA_ARGS__); \
  } while (0)

// [any-thread] Asynchronous logger: never blocks, allocates or locks (a full ring drops
// the record).
#define LOGA(level, ...)                                                                    \
  do {                                                                                      \
    if (CAsyncLogger::Enabled(level)) ::logdetail::EmitAsync((level), __LINE__, __VA_ARGS__); \
  } while (0)
