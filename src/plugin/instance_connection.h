// An instance's connection to the host's services (the update lifecycle).
#pragma once

struct PluginInstance;

// [control-thread] Builds the adapters over the host's services for `host_handle`,
// replaces the log-drain timer and attaches the processing object. A connection made
// before is let go first, so a second call never attaches twice. An instance that was
// created without a services table (a host outside the contract) has nothing to
// connect to: an ERROR line, and it stays as it is.
void ConnectInstance(PluginInstance& instance, void* host_handle);

// [control-thread] Detaches the processing object (its timers stop and its host-value
// listener goes) and releases the log-drain timer, then drains the log ring once. The
// services object stays with the instance. Does nothing harmful when not connected.
void DisconnectInstance(PluginInstance& instance);

// [control-thread] Detaches the processing object and lets go of the log-drain timer
// and the services. Logs nothing and drains nothing.
void ReleaseInstanceServices(PluginInstance& instance);
