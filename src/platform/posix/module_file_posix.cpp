#include <dlfcn.h>
#include <link.h>

#include <system_error>

#include "platform/module_file.h"
#include "platform/never_destroyed.h"

namespace platform {
namespace {

// The folder of `file` with its links and ".." resolved on the disk, as the kernel
// resolved them when it opened the file: "link/.." goes up from where the link leads,
// which the text of the path does not show. The file's own name stays as it was given,
// so that a link to the module file counts from the link's folder. When the folder
// cannot be resolved, the path stays as it is; the kernel resolves it again when it is
// used.
std::filesystem::path WithResolvedFolder(const std::filesystem::path& file) {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::canonical(file.parent_path(), error);
  return error ? file : folder / file.filename();
}

std::filesystem::path FindThisModuleFile() {
  Dl_info info{};
  link_map* map = nullptr;
  if (dladdr1(reinterpret_cast<const void*>(&FindThisModuleFile), &info,
              reinterpret_cast<void**>(&map), RTLD_DL_LINKMAP) == 0)
    return {};
  std::error_code error;
  // The main program's entry in the link map has no name: ask the kernel, whose answer
  // is resolved already.
  if (map == nullptr || map->l_name == nullptr || map->l_name[0] == '\0') {
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : path;
  }
  // dladdr gives back the name the module was opened by, which may be relative to the
  // working folder of the load.
  std::filesystem::path path(info.dli_fname);
  if (path.empty()) return {};
  if (path.is_relative()) {
    const std::filesystem::path folder = std::filesystem::current_path(error);
    if (error) return {};
    path = folder / path;
  }
  return WithResolvedFolder(path);
}

// Found while the module is being loaded (static initialisers run inside the dlopen that
// loads it), or earlier if another initialiser asks first. The host may change its
// working folder, or a link on the way may change, afterwards: a library chosen by
// whatever the path names at the moment is exactly what the plug-in must never load.
// Never destroyed: a StaticInit on another thread may read it while the process exits.
const std::filesystem::path& ModuleFileAtLoad() {
  static const NeverDestroyed<std::filesystem::path> file(FindThisModuleFile());
  return file.Get();
}
[[maybe_unused]] const bool g_foundAtLoad = (ModuleFileAtLoad(), true);

}  // namespace

std::filesystem::path ThisModuleFile() { return ModuleFileAtLoad(); }

}  // namespace platform
