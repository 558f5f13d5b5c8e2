#include <windows.h>

#include "tool_platform.h"
#include "win/wide_text.h"

namespace hostplat {

void NameThisThread(const char* name) {
  // Windows 10 (1607) and later name threads; older systems, which the tools also run
  // on, have no such function.
  using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  void* const function = kernel ? reinterpret_cast<void*>(GetProcAddress(kernel, "SetThreadDescription")) : nullptr;
  if (function) reinterpret_cast<SetDescription>(function)(GetCurrentThread(), Wide(name).c_str());
}

}  // namespace hostplat
