/*
 * Reads stored files back byte for byte and lists leftover temporary files by name.
 */
#include "support/file_text.h"

#include <algorithm>
#include <fstream>
#include <iterator>

std::string ReadAllText(std::istream& stream) {
  return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

std::string ReadFileText(const std::filesystem::path& path) {
  // Binary, so that Windows does not turn CR LF into LF.
  std::ifstream in(path, std::ios::binary);
  return in ? ReadAllText(in) : "<none>";
}

std::vector<std::string> TemporaryFiles(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::u8string name = entry.path().filename().u8string();
    if (name.size() >= 4 && name.ends_with(u8".tmp")) names.emplace_back(name.begin(), name.end());
  }
  // A directory iterator gives names in no particular order.
  std::sort(names.begin(), names.end());
  return names;
}
