// The update lifecycle: connecting an instance to the host's services and letting go
// of them again. (The host services' own declaration of the services table stands in
// for the boundary header's here; both describe the same bytes.)
#include "host/host_services.h"
#include "log/log.h"
#include "log/log_queue.h"
#include "plugin/callback_frame.h"
#include "plugin/instance_connection.h"

namespace {

// The unit is the host's, as for every timer of the plug-in.
constexpr int kLogDrainPeriod = 10;

}  // namespace

void ConnectInstance(PluginInstance& instance, void* host_handle) {
  if (instance.host == nullptr) {
    LOGM(LL_ERROR, "No host services table, StartUpdate ignored");
    return;
  }
  // A connection made before is let go first: its timers and listener would otherwise
  // run on beside the new ones.
  ReleaseInstanceServices(instance);
  instance.services = std::make_shared<CHostServices>(instance.host, host_handle, instance.LogHeader());
  instance.log_drain_timer = instance.services->CreateTimer(LogFlushTimerCallback, true);
  if (instance.log_drain_timer) instance.log_drain_timer->Start(kLogDrainPeriod);
  instance.processing.AttachHost(instance.services);
}

void DisconnectInstance(PluginInstance& instance) {
  instance.processing.DetachHost();
  if (instance.services == nullptr) return;
  instance.log_drain_timer.reset();
  FlushLogQueue();
}

void ReleaseInstanceServices(PluginInstance& instance) {
  instance.processing.DetachHost();
  instance.log_drain_timer.reset();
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
