// fopen takes names in the ANSI code page on Windows: the tool's UTF-8 names are opened
// by their UTF-16 form instead, so that every name a user has works.
#include <cstdio>

#include "tool_platform.h"
#include "win/wide_text.h"

namespace hostplat {

std::FILE* OpenFile(const std::string& path, const char* mode) {
  return _wfopen(Wide(path).c_str(), Wide(mode).c_str());
}

}  // namespace hostplat
