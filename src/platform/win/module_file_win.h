// The loader's file name of a loaded module, for the Windows units of the platform layer.
#pragma once

#include <windows.h>

#include <filesystem>

namespace platform {

// [any-thread] The full path of the loaded module `module`, whole however long; empty
// when the loader does not name it. The caller owns the result.
std::filesystem::path LoadedModuleFile(HMODULE module);

}  // namespace platform
