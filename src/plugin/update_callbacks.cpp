// The update lifecycle: connecting an instance to the host's services and letting go
// of them again.
#include "log/log_queue.h"
#include "plugin/callback_frame.h"
#include "plugin/instance_connection.h"
#include "plugin/plugin_callbacks.h"

// TODO(lead): the host-service adapters join here.
void ConnectInstance(PluginInstance& instance, void*) { DisconnectInstance(instance); }

void DisconnectInstance(PluginInstance& instance) {
  if (instance.services == nullptr) return;
  instance.log_drain_timer.reset();
  FlushLogQueue();
}

void ReleaseInstanceServices(PluginInstance& instance) {
  DisconnectInstance(instance);
  instance.services.reset();
}

extern "C" {

void plugqrnl_StartUpdate(PluginInstance* instance, void* host_handle) {
  InstanceFrame("StartUpdate", instance, NoResult{}, kNullSilent, [&](PluginInstance& self) {
    ConnectInstance(self, host_handle);
    return NoResult{};
  });
}

void plugqrnl_StopUpdate(PluginInstance* instance) {
  InstanceFrame("StopUpdate", instance, NoResult{}, kNullSilent, [](PluginInstance& self) {
    DisconnectInstance(self);
    return NoResult{};
  });
}

void plugqrnl_TerminateUpdate(PluginInstance* instance) {
  InstanceFrame("TerminateUpdate", instance, NoResult{}, kNullSilent, [](PluginInstance& self) {
    ReleaseInstanceServices(self);
    return NoResult{};
  });
}

}  // extern "C"
