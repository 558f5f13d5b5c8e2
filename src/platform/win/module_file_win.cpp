#include "platform/code_module.h"
#include "platform/module_file.h"

namespace platform {

// The loader keeps each module's full path from its load on: a relative name the host
// passed and a later change of its working folder do not show here. It made that path
// full, removing "name\.." as text, before it opened the file, so the path names the
// file that was loaded even when "name" is a link.
std::filesystem::path ThisModuleFile() {
  return NativeModuleOfAddress(reinterpret_cast<const void*>(&ThisModuleFile)).file;
}

}  // namespace platform
