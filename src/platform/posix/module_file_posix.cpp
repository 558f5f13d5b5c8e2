#include <dlfcn.h>
#include <link.h>

#include <system_error>

#include "platform/module_file.h"

namespace platform {
namespace {

std::filesystem::path CurrentFolder() {
  std::error_code error;
  std::filesystem::path folder = std::filesystem::current_path(error);
  return error ? std::filesystem::path() : folder;
}

// The working folder while this module was being loaded: static initialisers run
// inside the dlopen that loads it. dladdr gives back the name the module was opened
// by, which may be relative to that folder, and the host may have moved on since. A
// library chosen by whatever folder the host works in at the moment is exactly what the
// plug-in must never load.
const std::filesystem::path g_loadFolder = CurrentFolder();

}  // namespace

std::filesystem::path ThisModuleFile() {
  Dl_info info{};
  link_map* map = nullptr;
  if (dladdr1(reinterpret_cast<const void*>(&ThisModuleFile), &info,
              reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0)
    return {};
  // The main program's entry in the link map has no name: ask the kernel instead.
  const bool mainProgram = map == nullptr || map->l_name == nullptr || map->l_name[0] == '\0';
  std::error_code error;
  std::filesystem::path path = mainProgram ? std::filesystem::read_symlink("/proc/self/exe", error)
                                           : std::filesystem::path(info.dli_fname);
  if (error || path.empty()) return {};
  if (path.is_absolute()) return path;
  if (g_loadFolder.empty()) return {};
  return (g_loadFolder / path).lexically_normal();
}

}  // namespace platform
