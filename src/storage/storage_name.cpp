#include "storage/storage_name.h"

#include <system_error>
#include <type_traits>

namespace {

template <typename Char>
bool IsPlainText(std::basic_string_view<Char> text) {
  if (text.empty()) return false;
  if (text.size() == 1 && text[0] == Char('.')) return false;
  if (text.size() == 2 && text[0] == Char('.') && text[1] == Char('.')) return false;
  for (Char c : text) {
    if (c == Char('/') || c == Char('\\') || c == Char(':')) return false;
    const auto unit = static_cast<std::make_unsigned_t<Char>>(c);
    if (unit < 0x20 || unit == 0x7F) return false;
  }
  return true;
}

}  // namespace

bool IsPlainFileName(const std::filesystem::path& name) {
  using Char = std::filesystem::path::value_type;
  return IsPlainText(std::basic_string_view<Char>(name.native()));
}

bool IsValidUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p != end) {
    const unsigned char lead = *p++;
    if (lead < 0x80) continue;
    int more;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      more = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      more = 2;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      more = 3;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    for (int i = 0; i < more; ++i) {
      if (p == end || *p < low || *p > high) return false;
      ++p;
      low = 0x80;
      high = 0xBF;
    }
  }
  return true;
}

std::string PathToUtf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

std::filesystem::path Utf8ToPath(std::string_view text) {
  if (!IsValidUtf8(text))
    throw std::filesystem::filesystem_error("Cannot convert character sequence",
                                            std::make_error_code(std::errc::illegal_byte_sequence));
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

std::filesystem::path WithSuffix(const std::filesystem::path& name, std::string_view suffix) {
  std::filesystem::path result = name;
  result += Utf8ToPath(suffix);
  return result;
}

const std::filesystem::path& DefaultStatePath() {
  static const std::filesystem::path path("state.json");
  return path;
}
