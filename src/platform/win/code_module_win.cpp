#include <windows.h>

#include "platform/code_module.h"

namespace platform {

CodeModule NativeModuleOfAddress(const void* address) {
  HMODULE module = nullptr;
  // UNCHANGED_REFCOUNT: a question, not a reference that would keep the module loaded.
  if (address == nullptr ||
      !GetModuleHandleExW(
          GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
          static_cast<LPCWSTR>(address), &module) ||
      module == nullptr)
    return {};
  // Null names the image the process was started from, the .exe.
  return CodeModule{reinterpret_cast<std::uintptr_t>(module), module == GetModuleHandleW(nullptr)};
}

}  // namespace platform
