// fopen takes names in the ANSI code page on Windows: the tool's UTF-8 names are opened
// by their UTF-16 form instead, so that every name a user has works.
#include <cstdio>

#include "tool_platform.h"
#include "win/wide_text.h"

namespace hostplat {

std::FILE* OpenFile(const std::string& path, const char* mode) {
  return _wfopen(Wide(path).c_str(), Wide(mode).c_str());
}

// std::fseek's offset is a 32-bit long here, and the C library refuses a position past
// it even for a seek to the end.
bool SeekToEnd(std::FILE* file) { return _fseeki64(file, 0, SEEK_END) == 0; }

}  // namespace hostplat
