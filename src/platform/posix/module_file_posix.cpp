#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <system_error>

#include "platform/module_file.h"

namespace platform {

std::filesystem::path ModuleFileOf(const void* codeAddress) {
  Dl_info info{};
  link_map* map = nullptr;
  if (dladdr1(codeAddress, &info, reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0) return {};
  // The main program's entry in the link map has no name: ask the kernel instead.
  const bool mainProgram = map == nullptr || map->l_name == nullptr || map->l_name[0] == '\0';
  std::error_code error;
  std::filesystem::path path = mainProgram ? std::filesystem::read_symlink("/proc/self/exe", error)
                                           : std::filesystem::path(info.dli_fname);
  if (error || path.empty()) return {};
  return std::filesystem::absolute(path, error);
}

}  // namespace platform
