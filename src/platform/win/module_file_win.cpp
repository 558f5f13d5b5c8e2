#include "platform/win/module_file_win.h"

#include "platform/module_file.h"

namespace platform {

std::filesystem::path LoadedModuleFile(HMODULE module) {
  // The platform cuts a name that does not fit the buffer: grow it up to the longest
  // path Windows has rather than take a cut name.
  return ReadUncutName(
      [module](wchar_t* buffer, std::uint32_t capacity) {
        return static_cast<std::uint32_t>(GetModuleFileNameW(module, buffer, capacity));
      },
      MAX_PATH, 32768);
}

// The loader keeps each module's full path from its load on: a relative name the host
// passed and a later change of its working folder do not show here. It made that path
// full, removing "name\.." as text, before it opened the file, so the path names the
// file that was loaded even when "name" is a link.
std::filesystem::path ThisModuleFile() {
  HMODULE module = nullptr;
  if (!GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          reinterpret_cast<LPCWSTR>(&ThisModuleFile), &module))
    return {};
  return LoadedModuleFile(module);
}

}  // namespace platform
