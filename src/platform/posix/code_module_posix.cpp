#include <dlfcn.h>

#include "platform/code_module.h"

namespace platform {

CodeModule NativeModuleOfAddress(const void* address) {
  Dl_info info{};
  if (address == nullptr || dladdr(address, &info) == 0 || info.dli_fbase == nullptr) return {};
  return CodeModule{reinterpret_cast<std::uintptr_t>(info.dli_fbase)};
}

}  // namespace platform
