#include <dlfcn.h>

#include "platform/code_module.h"

namespace platform {

CodeModule NativeModuleOfAddress(const void* address) {
  Dl_info info{};
  if (address == nullptr || dladdr(address, &info) == 0 || info.dli_fbase == nullptr) return {};
  CodeModule module;
  module.base = reinterpret_cast<std::uintptr_t>(info.dli_fbase);
  // The name the module was opened by (the main program's may be empty): the same load
  // gives the same text, which is all a comparison needs.
  if (info.dli_fname != nullptr) module.file = info.dli_fname;
  return module;
}

}  // namespace platform
