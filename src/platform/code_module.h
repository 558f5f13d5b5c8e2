// Which loaded module (shared library or executable) holds a code address, as the
// platform's loader sees it now.
#pragma once

#include <cstdint>
#include <filesystem>

namespace platform {

// A loaded module: where the loader mapped it and the file it loaded. Two answers that
// differ are different modules; two that match may not be the same either: the same file
// unloaded and loaded again at the same base gives the same answer. Whether a module
// stayed loaded is the loader's to tell (platform/module_stay.h).
struct CodeModule {
  std::uintptr_t base = 0;      // 0: the address lies in no module
  std::filesystem::path file;   // the loader's name of the module's file
  bool InModule() const noexcept { return base != 0; }
  bool operator==(const CodeModule&) const = default;
};

// [control-thread] The module that holds `address` now: dladdr's file and base on
// POSIX, GetModuleHandleExW (by address, the count unchanged) and the module's file on
// Windows. Base 0 when no loaded module holds it: memory that a runtime made at run
// time (a callback of ctypes or .NET), or an address whose module is gone. Takes the
// loader's lock for a moment; never calls what lies at the address. The caller owns
// the result.
CodeModule ModuleOfAddress(const void* address);

// The query itself, replaceable for tests.
using ModuleQuery = CodeModule (*)(const void* address);
// [control-thread] Installs a replacement query (nullptr restores the loader's) and
// returns the previous replacement. Meant for tests.
ModuleQuery SetModuleQueryForTesting(ModuleQuery query);

// [control-thread] The loader's answer, implemented per platform.
CodeModule NativeModuleOfAddress(const void* address);

}  // namespace platform
