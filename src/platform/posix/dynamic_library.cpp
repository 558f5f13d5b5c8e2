#include <dlfcn.h>

#include "platform/dynamic_library.h"

DynamicLibraryHandle PlatformLoadLibrary(const std::filesystem::path& path) {
  if (!path.is_absolute()) return nullptr;
  return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* PlatformGetExport(DynamicLibraryHandle library, const char* name) {
  if (!library || !name) return nullptr;
  return dlsym(library, name);
}

std::string PlatformLibraryFileName(const std::string& base) { return "lib" + base + ".so"; }
