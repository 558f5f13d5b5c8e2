/*
 * Loads shared libraries by absolute path and looks up their exports, noting each successful load
 * for the module-stay check.
 */
#include <dlfcn.h>

#include "platform/dynamic_library.h"
#include "platform/posix/module_stay_posix.h"

DynamicLibraryHandle PlatformLoadLibrary(const std::filesystem::path& path) {
  // Given a bare name, dlopen would go through its search path.
  if (!path.is_absolute()) return nullptr;
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  platform::NoteLibraryLoadedForGood(library);  // nothing closes it
  return library;
}

void* PlatformGetExport(DynamicLibraryHandle library, const char* name) {
  if (!library || !name) return nullptr;
  return dlsym(library, name);
}

std::string PlatformLibraryFileName(const std::string& base) { return "lib" + base + ".so"; }
