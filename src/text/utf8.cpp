#include "text/utf8.h"

#include <cstdint>
#include <cstring>

#include "platform/codepage.h"

void AppendUtf8(std::wostream& stream, const char* text) {
  if (text == nullptr) text = "(null)";
  const std::size_t length = std::strlen(text);
  if (length == 0) return;
  std::wstring wide;
  if (!platform::CodePageToWide(text, length, platform::kCodePageUtf8, wide)) return;
  stream.write(wide.data(), static_cast<std::streamsize>(wide.size()));
}

void WriteStringView(std::wostream& stream, const char* data, std::size_t length) {
  if (data == nullptr || length == 0) return;
  const std::string text(data, length);
  AppendUtf8(stream, text.c_str());
}

std::string WideToMultiByte(const std::wstring& text, unsigned codePage) {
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
// A template, so that only the branch of this platform's wide text is compiled.
template <std::size_t WideSize = sizeof(wchar_t)>
std::size_t CountUtf16Units(std::wstring_view text) {
  if constexpr (WideSize == 2) {
    return text.size();
  } else {
    std::size_t units = text.size();
    for (const wchar_t c : text) {
      const auto code = static_cast<std::uint32_t>(c);
      if (code > 0xFFFF && code <= 0x10FFFF) ++units;
    }
    return units;
  }
}
}  // namespace

std::size_t Utf16Length(std::wstring_view text) { return CountUtf16Units(text); }
