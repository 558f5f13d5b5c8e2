/*
 * Converts between paths and the host's wide texts through UTF-16, copying unit by unit because
 * the two character types may differ.
 */
#include "host/boundary_text.h"

std::basic_string<plugqrnl_wchar> PathToBoundaryText(const std::filesystem::path& path) {
  const std::u16string utf16 = path.u16string();
  return {utf16.begin(), utf16.end()};
}

std::filesystem::path BoundaryTextToPath(const plugqrnl_wchar* text) {
  if (!text) return {};
  const std::basic_string<plugqrnl_wchar> wide(text);
  return std::filesystem::path(std::u16string(wide.begin(), wide.end()));
}
