#include <cstdio>

#include "tool_platform.h"

namespace hostplat {

std::FILE* OpenFile(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

}  // namespace hostplat
