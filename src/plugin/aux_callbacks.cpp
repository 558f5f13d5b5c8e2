// Auxiliary outputs: extra audio streams an instance may offer the host.
#include <cstdlib>
#include <string>

#include "plugin/callback_frame.h"
#include "plugin/heap_block_list.h"
#include "plugin/plugin_callbacks.h"
#include "plugin/plugin_text.h"

namespace {

// Releases a record the way it was built: texts through free(), the record through delete. Texts
// not yet filled in are null, which free() ignores.
struct AuxRecordFree {
  void operator()(PluginAuxOutputInfo* record) const {
    std::free(record->name);
    std::free(record->description);
    delete record;
  }
};

}  // namespace

extern "C" {

// Null means no outputs, a null instance or an exception alike. A non-null array belongs to the
// host until it passes it to plugqrnl_FreeAuxOutputInfos.
PluginAuxOutputInfo** plugqrnl_GetAuxOutputInfos(PluginInstance* instance) {
  return InstanceFrame(
      "GetAuxOutputInfos", instance, static_cast<PluginAuxOutputInfo**>(nullptr), kNullSilent,
      [](PluginInstance& self) -> PluginAuxOutputInfo** {
        // A copy: the array must not depend on later changes of the list.
        const AuxOutputList outputs = self.processing.GetAuxOutputs();
        HeapBlockList<PluginAuxOutputInfo, AuxRecordFree> records;
        for (const AuxOutput& output : outputs) {
          PluginAuxOutputInfo* record = new PluginAuxOutputInfo{};
          // Added before its texts are made: if a later step throws, the list frees this
          // half-filled record along with the earlier ones.
          records.Add(record);
          record->name = HeapText(output.name);
          record->description = HeapText(output.description);
          record->sample_rate = output.sample_rate;
          record->channels = output.channels;
          record->buffer = output.buffer;
        }
        // Two outputs give three pointers, the last one null; that null is where the release loop
        // stops.
        return records.Release();
      });
}

// Frees the array with a null instance too, just without switching the log context.
void plugqrnl_FreeAuxOutputInfos(PluginInstance* instance, PluginAuxOutputInfo** infos) {
  ContextOnly(instance, [infos] { FreeHeapBlockArray(infos, AuxRecordFree{}); });
}

// 0 when the processing object accepts the change, 1 when it refuses, -1 for a null instance or an
// exception. Any non-zero `on` activates.
int plugqrnl_ActivateAuxiliaryAudioID(PluginInstance* instance, const char* id, int on) {
  return InstanceFrame("ActivateAuxiliaryAudioID", instance, -1, kNullSilent,
                       [&](PluginInstance& self) {
                         return self.processing.ActivateAuxOutput(TextArg(id), on != 0) ? 0 : 1;
                       });
}

// 0 also covers a null instance and an exception, so it does not prove that the output exists.
int plugqrnl_IsActivatedAuxiliaryAudioID(PluginInstance* instance, const char* id) {
  return InstanceFrame("IsActivatedAuxiliaryAudioID", instance, 0, kNullSilent,
                       [&](PluginInstance& self) {
                         return self.processing.IsAuxOutputActive(TextArg(id)) ? 1 : 0;
                       });
}

int plugqrnl_GetEstimatedDelayAuxiliaryAudioID(PluginInstance* instance, const char* id) {
  return InstanceFrame("GetEstimatedDelayAuxiliaryAudioID", instance, 0, kNullSilent,
                       [&](PluginInstance& self) {
                         // A null id becomes an empty string, the same argument
                         // plugqrnl_GetEstimatedDelay passes, so both then ask for the same delay.
                         return DelayFramesOf(self, id != nullptr ? std::string(id) : std::string());
                       });
}

}  // extern "C"
