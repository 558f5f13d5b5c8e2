#include "support/file_text.h"

#include <fstream>
#include <iterator>

std::string ReadAllText(std::istream& stream) {
  return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

std::string ReadFileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return in ? ReadAllText(in) : "<none>";
}
