// A library that exports VORTAN_Plugin_Init but hands out a descriptor of the wrong
// size, so the host's refusal of it can be tested end to end.
#include <cstring>

#include "plugqrnl/plugqrnl_abi.h"

namespace {
PluginDescriptor MakeDescriptor() {
  PluginDescriptor d;
  std::memset(&d, 0, sizeof d);
  d.size = 400;
  return d;
}
const PluginDescriptor kDescriptor = MakeDescriptor();
}  // namespace

#if defined(_WIN32)
extern "C" __declspec(dllexport) const PluginDescriptor* VORTAN_Plugin_Init(void) { return &kDescriptor; }
#else
extern "C" __attribute__((visibility("default"))) const PluginDescriptor* VORTAN_Plugin_Init(void) {
  return &kDescriptor;
}
#endif
