/*
 * Decides which names may be used inside the storage and converts names between paths and UTF-8
 * text. One template checks the path's native characters, whether narrow or wide. Text becomes a
 * path only after a UTF-8 check, and suffixes pass through the same conversion, so a malformed
 * suffix raises the same exception.
 */
#include "storage/storage_name.h"

#include <system_error>
#include <type_traits>

#include "platform/never_destroyed.h"
#include "text/utf8.h"

namespace {

template <typename Char>
bool IsPlainText(std::basic_string_view<Char> text) {
  if (text.empty()) return false;
  if (text.size() == 1 && text[0] == Char('.')) return false;
  if (text.size() == 2 && text[0] == Char('.') && text[1] == Char('.')) return false;
  for (Char c : text) {
    if (c == Char('/') || c == Char('\\') || c == Char(':')) return false;
    // Where Char is signed, a UTF-8 byte such as 0xC3 is negative and would count as below 0x20;
    // the unsigned value lets names with accented letters pass.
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
  static const NeverDestroyed<std::filesystem::path> path("state.json");
  return path.Get();
}
