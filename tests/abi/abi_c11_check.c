/* The boundary header compiled as plain C11: a host written in C must be able to use
 * it alone. The offsets seen from C are handed to the C++ tests, which compare them with
 * what the C++ compiler sees. */
#include <stddef.h>

#include "plugqrnl/plugqrnl_abi.h"

size_t AbiCheckOffsetFromC(int which);

size_t AbiCheckOffsetFromC(int which) {
  switch (which) {
    case 0: return sizeof(PluginDescriptor);
    case 1: return offsetof(PluginDescriptor, CreateInstance3);
    case 2: return offsetof(PluginDescriptor, ExtraInstanceHook);
    case 3: return offsetof(PluginHostInfo, host_vars_compat);
    case 4: return sizeof(PluginAuxOutputInfo);
    case 5: return sizeof(HostServicesTable);
    case 6: return sizeof(PluginMetadataPair);
    default: return 0;
  }
}
