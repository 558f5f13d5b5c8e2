#include "text/utf8.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "platform/codepage.h"
#include "platform/utf_codec.h"

namespace {
// Log texts are mostly ASCII, which every converter maps one to one: widen them
// through a small buffer instead of converting into a new string.
bool AppendAscii(std::wostream& stream, const char* text, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i)
    if (static_cast<unsigned char>(text[i]) >= 0x80) return false;
  wchar_t buffer[128];
  for (std::size_t done = 0; done < length;) {
    const std::size_t count = std::min(length - done, std::size(buffer));
    for (std::size_t i = 0; i < count; ++i) buffer[i] = static_cast<wchar_t>(text[done + i]);
    stream.write(buffer, static_cast<std::streamsize>(count));
    done += count;
  }
  return true;
}

void AppendUtf8Bytes(std::wostream& stream, const char* text, std::size_t length) {
  if (length == 0 || AppendAscii(stream, text, length)) return;
  std::wstring wide;
  if (!platform::CodePageToWide(text, length, platform::kCodePageUtf8, wide)) return;
  stream.write(wide.data(), static_cast<std::streamsize>(wide.size()));
}
}  // namespace

void AppendUtf8(std::wostream& stream, const char* text) {
  if (text == nullptr) text = "(null)";
  AppendUtf8Bytes(stream, text, std::strlen(text));
}

void WriteStringView(std::wostream& stream, const char* data, std::size_t length) {
  if (data == nullptr || length == 0) return;
  // The view is read like a NUL-terminated text, without copying it into one: the
  // encoder library's log lines come this way on threads that must not wait.
  const void* nul = std::memchr(data, '\0', length);
  AppendUtf8Bytes(stream, data,
                  nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - data) : length);
}

std::string WideToMultiByte(std::wstring_view text, unsigned codePage) {
  std::string out;
  if (!text.empty() && !platform::WideToCodePage(text.data(), text.size(), codePage, out))
    out.clear();
  return out;
}

std::string WideToUtf8(const std::wstring& text) {
  std::string out = "\xEF\xBB\xBF";
  platform::WideToCodePage(text.data(), text.size(), platform::kCodePageUtf8, out);
  return out;
}

std::wstring Utf8ToWide(std::string_view text) {
  std::wstring out;
  platform::CodePageToWide(text.data(), text.size(), platform::kCodePageUtf8, out);
  return out;
}

namespace {
bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}
}  // namespace

std::string ValidUtf8(std::string_view text) {
  if (IsAscii(text)) return std::string(text);
  // The portable codec on both platforms, so that both replace the same sequences.
  std::wstring wide;
  platform::AppendWideFromUtf8(text.data(), text.size(), wide);
  std::string out;
  out.reserve(text.size());
  platform::AppendUtf8FromWide(wide.data(), wide.size(), out);
  return out;
}

bool IsValidUtf8(std::string_view text) { return IsAscii(text) || ValidUtf8(text) == text; }

namespace {
// Templates, so that only the branch of this platform's wide text is compiled.
template <std::size_t WideSize = sizeof(wchar_t)>
std::size_t UnitsOf(wchar_t c) {
  if constexpr (WideSize == 2) {
    return 1;
  } else {
    const auto code = static_cast<std::uint32_t>(c);
    return code > 0xFFFF && code <= 0x10FFFF ? 2 : 1;
  }
}
}  // namespace

std::size_t Utf16Prefix(std::wstring_view text, std::size_t units, bool& splitsPair) {
  splitsPair = false;
  std::size_t used = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::size_t width = UnitsOf(text[i]);
    if (used + width > units) {
      splitsPair = used < units;
      return i;
    }
    used += width;
  }
  return text.size();
}

std::size_t Utf8CutLength(const char* text, std::size_t limit) {
  const auto byte = [text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  // A character has at most three continuation bytes (10xxxxxx), so a character that
  // the cut would split starts at most three bytes before it.
  std::size_t start = limit;
  while (start > 0 && limit - start < 3 && (byte(start) & 0xC0u) == 0x80u) --start;
  const unsigned char lead = byte(start);
  const std::size_t length = lead >= 0xF0u ? 4 : lead >= 0xE0u ? 3 : lead >= 0xC0u ? 2 : 1;
  return start + length > limit ? start : limit;
}
