#include <sys/stat.h>

#include <cstdio>

#include "tool_platform.h"

namespace hostplat {

std::FILE* OpenFile(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

bool CanRewriteInPlace(std::FILE* file) {
  struct stat info {};
  return fstat(fileno(file), &info) == 0 && (S_ISREG(info.st_mode) || S_ISBLK(info.st_mode));
}

// off_t is 64 bits on every system this builds for.
bool SeekToEnd(std::FILE* file) { return fseeko(file, 0, SEEK_END) == 0; }

}  // namespace hostplat
