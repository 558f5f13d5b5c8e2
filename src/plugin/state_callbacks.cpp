// The state file: loaded and saved on the host's request, and the host's own storage
// (its preset manager) installed on a parameter set before instances are created.
#include "plugin/callback_frame.h"
#include "plugin/instance_storage.h"
#include "plugin/plugin_callbacks.h"
#include "plugin/plugin_parameters.h"
#include "plugin/plugin_text.h"

extern "C" {

int plugqrnl_LoadState(PluginInstance* instance) {
  return InstanceFrame("LoadState", instance, 0, kNullSilent, LoadInstanceState);
}

int plugqrnl_SaveState(PluginInstance* instance) {
  return InstanceFrame("SaveState", instance, 0, kNullSilent, StoreInstanceState);
}

void plugqrnl_SetPresetManager(CPluginParameters* parameters, const char* base_directory,
                               PresetManagerRead, PresetManagerFreeText, PresetManagerWrite,
                               PresetManagerExists, PresetManagerList, PresetManagerFreeList,
                               PresetManagerRemove, PresetManagerRename, int, void*) {
  CatchFrame("SetPresetManager", NoResult{}, [&] {
    const std::string base = TextArg(base_directory);
    // TODO(lead): the custom storage provider over the host's functions joins here.
    (void)parameters;
    return NoResult{};
  });
}

}  // extern "C"
