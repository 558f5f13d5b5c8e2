#include <dlfcn.h>
#include <sys/auxv.h>

#include "platform/code_module.h"

namespace platform {

namespace {

// The base dladdr gives for `address`; 0 when no loaded object holds it.
std::uintptr_t ObjectBase(const void* address) {
  Dl_info info{};
  if (address == nullptr || dladdr(address, &info) == 0) return 0;
  return reinterpret_cast<std::uintptr_t>(info.dli_fbase);
}

// The main executable's: its program headers lie in its first loaded segment, and the
// kernel tells every process where they are. dladdr searches every namespace, so this
// holds also for a caller that was loaded into a namespace of its own (dlmopen), whose
// list does not begin with the program.
std::uintptr_t ProgramBase() {
  return ObjectBase(reinterpret_cast<const void*>(getauxval(AT_PHDR)));
}

}  // namespace

CodeModule NativeModuleOfAddress(const void* address) {
  const std::uintptr_t base = ObjectBase(address);
  if (base == 0) return {};
  return CodeModule{base, base == ProgramBase()};
}

}  // namespace platform
