/*
 * Turns one log record into a line of text, plain or semicolon-separated, by appending part after
 * part to one string. Both forms share the timestamp code and differ in its separators; only the
 * CSV form cuts and quotes the message. No state is kept between calls.
 */
#include "log/log_format.h"

#include <cstdint>
#include <cstring>
#include <cwchar>
#include <string_view>

#include "platform/local_time.h"
#include "text/utf8.h"

namespace {

// Appends `value` in decimal with at least `width` digits (leading zeros).
void AppendNumber(std::wstring& out, std::uint64_t value, int width = 1) {
  wchar_t digits[24];
  int count = 0;
  // Digits come out lowest first and are copied back in reverse. The body runs at least once, so 0
  // still gives one digit; 42 with width 3 gives "042".
  do {
    digits[count++] = static_cast<wchar_t>(L'0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (int i = count; i < width; ++i) out += L'0';
  while (count > 0) out += digits[--count];
}

void AppendHex(std::wstring& out, std::uintptr_t value) {
  wchar_t digits[2 * sizeof value];
  int count = 0;
  do {
    digits[count++] = L"0123456789abcdef"[value & 0xF];
    value >>= 4;
  } while (value != 0);
  while (count > 0) out += digits[--count];
}

void AppendBytesWidened(std::wstring& out, const char* text) {
  // Going through unsigned char keeps bytes from 0x80 up positive: 0xE9 becomes U+00E9 instead of
  // a sign-extended value.
  for (; *text != '\0'; ++text) out += static_cast<wchar_t>(static_cast<unsigned char>(*text));
}

// Date and time with milliseconds; `dateSeparator` between the date's parts and
// `middle` between date and time.
void AppendTimestamp(std::wstring& out, const CLogRecord& record, wchar_t dateSeparator,
                     wchar_t middle) {
  const LogTime* time = record.GetTime();
  platform::LocalTime local;
  platform::ToLocalTime(time->seconds, local);
  if (local.year < 0) {
    out += L'-';
    // Widened to 64 bits before the negation, so that even the smallest 32-bit year cannot
    // overflow.
    AppendNumber(out, static_cast<std::uint64_t>(-static_cast<std::int64_t>(local.year)));
  } else {
    AppendNumber(out, static_cast<std::uint64_t>(local.year));
  }
  out += dateSeparator;
  AppendNumber(out, local.month, 2);
  out += dateSeparator;
  AppendNumber(out, local.day, 2);
  out += middle;
  AppendNumber(out, local.hour, 2);
  out += L':';
  AppendNumber(out, local.minute, 2);
  out += L':';
  AppendNumber(out, local.second, 2);
  out += L'.';
  // The division truncates: 42999 microseconds give "042", never rounding up into the next second.
  AppendNumber(out, time->microseconds / 1000, 3);
}

void AppendCsvMessage(std::wstring& out, std::wstring_view message) {
  bool splitsPair = false;
  std::wstring text(message.substr(0, Utf16Prefix(message, kCsvMessageLimit, splitsPair)));
  if (text.size() < message.size()) {
    // With 16-bit wide text a cut pair leaves its lone high half, which UTF-8 writes
    // as U+FFFD; with 32-bit wide text the character is whole, so write U+FFFD for it.
    if (splitsPair) text += L'\xFFFD';
    text += L"...";
  }
  out += L'"';
  for (const wchar_t c : text) {
    // A quote inside the message is doubled, so it does not end the field; semicolons and line
    // breaks stay inside the quotes unchanged.
    if (c == L'"') out += L'"';
    out += c;
  }
  out += L'"';
}

}  // namespace

std::wstring FormatLogLine(const CLogRecord& record) {
  const wchar_t* message = record.GetMessage();
  std::wstring line;
  line.reserve(32 + std::wcslen(message));
  AppendTimestamp(line, record, L'-', L' ');
  line += L' ';
  const char* name = LogLevelName(record.GetLevel());
  AppendBytesWidened(line, name);
  // Pads shorter names so that messages line up: "WARN" gets one space here, "ERROR" none.
  for (std::size_t n = std::strlen(name); n < 5; ++n) line += L' ';
  line += L' ';
  line += message;
  line += L'\n';
  return line;
}

std::wstring FormatCsvLogLine(const CLogRecord& record) {
  // Fetched once and reused, because a queued record rebuilds its cached text on every GetMessage
  // call, which can invalidate an earlier view.
  const std::wstring_view message = record.GetMessage();
  std::wstring line;
  line.reserve(64 + message.size());
  AppendTimestamp(line, record, L'/', L';');
  line += L';';
  AppendBytesWidened(line, LogLevelName(record.GetLevel()));
  line += L';';
  AppendNumber(line, record.GetThreadId());
  line += L';';
  if (const void* object = record.GetThis()) {
    line += L"0x";
    AppendHex(line, reinterpret_cast<std::uintptr_t>(object));
  } else {
    line += L'0';
  }
  line += L';';
  AppendBytesWidened(line, record.GetFunctionName());
  line += L'@';
  AppendNumber(line, static_cast<std::uint64_t>(record.GetLine()));
  line += L';';
  AppendCsvMessage(line, message);
  line += L'\n';
  return line;
}
