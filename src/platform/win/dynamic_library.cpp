/*
 * Loads libraries by absolute path and looks up their exports, with null as the failure result
 * throughout.
 */
#include <windows.h>

#include "platform/dynamic_library.h"

namespace {
// LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | _APPLICATION_DIR | _USER_DIRS | _SYSTEM32
constexpr DWORD kRestrictedSearch = 0xF00;
}  // namespace

DynamicLibraryHandle PlatformLoadLibrary(const std::filesystem::path& path) {
  // Searching the library's own folder for its dependencies requires a fully qualified path, so a
  // relative one is refused.
  if (!path.is_absolute()) return nullptr;
  return LoadLibraryExW(path.c_str(), nullptr, kRestrictedSearch);
}

void* PlatformGetExport(DynamicLibraryHandle library, const char* name) {
  if (!library || !name) return nullptr;
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

std::string PlatformLibraryFileName(const std::string& base) { return base + ".dll"; }
