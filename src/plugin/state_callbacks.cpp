// The state file: loaded and saved on the host's request, and the host's own storage
// (its preset manager) installed on a parameter set before instances are created.
#include "plugin/callback_frame.h"
#include "plugin/instance_storage.h"
#include "plugin/plugin_callbacks.h"
#include "host/plugin_parameters.h"
#include "plugin/plugin_text.h"
#include "storage/preset_provider_custom.h"

extern "C" {

int plugqrnl_LoadState(PluginInstance* instance) {
  return InstanceFrame("LoadState", instance, 0, kNullSilent, LoadInstanceState);
}

int plugqrnl_SaveState(PluginInstance* instance) {
  return InstanceFrame("SaveState", instance, 0, kNullSilent, StoreInstanceState);
}

void plugqrnl_SetPresetManager(CPluginParameters* parameters, const char* base_directory,
                               PresetManagerRead read, PresetManagerFreeText free_text,
                               PresetManagerWrite write, PresetManagerExists exists,
                               PresetManagerList list, PresetManagerFreeList free_list,
                               PresetManagerRemove remove, PresetManagerRename rename,
                               int forced_read_only, void* user) {
  CatchFrame("SetPresetManager", NoResult{}, [&] {
    // Built completely before it replaces the set's provider: a failure keeps the old one.
    auto provider = std::make_shared<CPreset_Provider_Custom>(
        TextArg(base_directory).c_str(), read, free_text, write, exists, list, free_list, remove,
        rename, forced_read_only, user);
    if (parameters != nullptr) parameters->storage_provider = std::move(provider);
    return NoResult{};
  });
}

}  // extern "C"
