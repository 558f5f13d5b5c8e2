// fopen takes names in the ANSI code page on Windows: the tool's UTF-8 names are opened
// by their UTF-16 form instead, so that every name a user has works.
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "tool_platform.h"
#include "win/wide_text.h"

namespace hostplat {

std::FILE* OpenFile(const std::string& path, const char* mode) {
  return _wfopen(Wide(path).c_str(), Wide(mode).c_str());
}

// A pipe (named or not) is FILE_TYPE_PIPE, a console or NUL FILE_TYPE_CHAR.
bool CanRewriteInPlace(std::FILE* file) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
  return handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_DISK;
}

// std::fseek's offset is a 32-bit long here, and the C library refuses a position past
// it even for a seek to the end.
bool SeekToEnd(std::FILE* file) { return _fseeki64(file, 0, SEEK_END) == 0; }

}  // namespace hostplat
