// Host values (metadata): set and cleared by the host on a running instance, and the
// list of values the instance describes.
#include <string>
#include <unordered_set>

#include "plugin/callback_frame.h"
#include "plugin/heap_block_list.h"
#include "plugin/metadata_infos.h"
#include "plugin/plugin_callbacks.h"
#include "plugin/plugin_text.h"

char** MetadataInfoArray(const MetadataInfoList& list) {
  HeapBlockList<char> texts;
  for (const auto& [first, second] : list) {
    texts.Add(HeapText(second));
    texts.Add(HeapText(first));
  }
  return texts.Release();
}

void FreeMetadataInfoArray(char** array) { FreeHeapBlockArray(array); }

extern "C" {

void plugqrnl_SetMetadata(PluginInstance* instance, const char* name, const char* value) {
  InstanceFrame("SetMetadata", instance, NoResult{}, kNullSilent, [&](PluginInstance& self) {
    const std::string key = TextArg(name);
    if (value != nullptr)
      self.processing.SetMetadataValue(key, value);
    else
      self.processing.ClearMetadataValue(key);
    return NoResult{};
  });
}

void plugqrnl_SetMetadataMulti(PluginInstance* instance, const PluginMetadataPair* pairs) {
  InstanceFrame("SetMetadataMulti", instance, NoResult{}, kNullSilent, [&](PluginInstance& self) {
    // The batch is built completely before anything is applied; the first record of a
    // name wins over later ones.
    MetadataList list;
    std::unordered_set<std::string> seen;
    for (const PluginMetadataPair* pair = pairs; pair != nullptr && pair->name != nullptr; ++pair) {
      if (seen.insert(pair->name).second) list.emplace_back(pair->name, pair->value);
    }
    self.processing.SetMetadataValues(list);
    return NoResult{};
  });
}

char** plugqrnl_GetMetadataInfos(PluginInstance* instance) {
  return InstanceFrame("GetMetadataInfos", instance, static_cast<char**>(nullptr), kNullSilent,
                       [](PluginInstance& self) {
                         return MetadataInfoArray(self.processing.ListMetadataInfos());
                       });
}

void plugqrnl_FreeMetadataInfos(PluginInstance* instance, char** infos) {
  ContextOnly(instance, [infos] { FreeMetadataInfoArray(infos); });
}

}  // extern "C"
