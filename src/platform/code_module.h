// Which loaded module (shared library or executable) holds a code address, as the
// platform's loader sees it now.
#pragma once

#include <cstdint>

namespace platform {

// A loaded module, by where the loader mapped it. Two answers that differ are different
// modules; two that match may not be the same: a module unloaded and another (or the
// same file) loaded again at the same base gives the same answer. Whether a module
// stayed loaded is the loader's to tell (platform/module_stay.h).
struct CodeModule {
  std::uintptr_t base = 0;  // 0: the address lies in no module
  // The program itself: the main executable (POSIX), the process's .exe image
  // (Windows). The loader never unloads it, so whatever lies in it stays as long as the
  // process runs.
  bool program = false;
  bool InModule() const noexcept { return base != 0; }
  bool operator==(const CodeModule&) const = default;
};

// [control-thread] The module that holds `address` now: dladdr's base on POSIX,
// GetModuleHandleExW (by address, the count unchanged) on Windows; `program` when that
// is the program's own (POSIX: the module that holds the program headers the kernel
// hands the process, AT_PHDR, from whichever namespace the caller lies in; Windows:
// GetModuleHandleW(nullptr)). Base 0 when no loaded module holds it: memory that a
// runtime made at run time (a callback of ctypes or .NET), or an address whose module
// is gone. Takes the loader's lock for a moment; never calls what lies at the address.
CodeModule ModuleOfAddress(const void* address);

// The query itself, replaceable for tests.
using ModuleQuery = CodeModule (*)(const void* address);
// [control-thread] Installs a replacement query (nullptr restores the loader's) and
// returns the previous replacement. Meant for tests.
ModuleQuery SetModuleQueryForTesting(ModuleQuery query);

// [control-thread] The loader's answer, implemented per platform.
CodeModule NativeModuleOfAddress(const void* address);

}  // namespace platform
