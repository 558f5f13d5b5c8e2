#include "plugin/instance_storage.h"

#include <filesystem>
#include <memory>
#include <string>

#include "log/log.h"
#include "plugin/plugin_instance.h"
#include "storage/preset_provider_directory.h"
#include "storage/preset_provider_memory.h"

namespace {

// The directory of the host's save path; empty for a null or empty path.
std::filesystem::path SavePathOf(const PluginWChar* save_path) {
  if (save_path == nullptr || save_path[0] == 0) return {};
  return std::filesystem::path(std::basic_string<PluginWChar>(save_path));
}

// The storage of a new instance, first match wins: the host's preset manager installed
// on the parameter set, the save path's state directory, memory. Null, after the FATAL
// line, when the save path's directory cannot be used.
std::shared_ptr<CPreset_Provider> ChooseStorage(PluginInstance& instance,
                                                const PluginWChar* save_path) {
  if (instance.parameters.storage_provider) return instance.parameters.storage_provider;
  const std::filesystem::path directory = SavePathOf(save_path);
  if (!directory.empty()) {
    auto provider = std::make_shared<CPreset_Provider_Directory>();
    if (!OpenStateDirectory(*provider, directory)) {
      LOGM(LL_FATAL, "Error accessing the save path directory, aborting");
      return nullptr;
    }
    return provider;
  }
  LOGM(LL_WARN, "No storage path, will work on volatile memory");
  return std::make_shared<CPreset_Provider_Memory>();
}

}  // namespace

bool PrepareInstanceStorage(PluginInstance& instance, const PluginWChar* save_path) {
  std::shared_ptr<CPreset_Provider> provider = ChooseStorage(instance, save_path);
  if (!provider) return false;
  // A preset manager's provider is shared by every instance made from the same set, so
  // this applies to all of them.
  if (std::optional<bool> read_only = instance.parameters.GetParamBool("STORAGE_RO"))
    provider->SetReadOnly(*read_only);
  instance.processing.SetStorageProvider(provider);
  return true;
}

int LoadInstanceState(PluginInstance& instance) { return instance.processing.RestoreState() ? 1 : 0; }

int StoreInstanceState(PluginInstance& instance) { return instance.processing.StoreState() ? 1 : 0; }
