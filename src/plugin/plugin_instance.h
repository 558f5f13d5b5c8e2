// PluginInstance and PluginClient: the objects behind the handles the host holds.
//
// The host receives their addresses and passes them back unchanged; there is no handle
// table and no check beyond the test for null. The plug-in does not serialise the
// callbacks of one instance: the host never deletes or (dis)connects an instance while
// another of its callbacks runs, and deletes an instance's clients first.
#pragma once

#include <memory>
#include <string>

#include "host/json_client_state.h"
#include "host/mpx_processing.h"
#include "host/plugin_parameters.h"

struct HostServicesTable;
class CHostServices;
class CTimer;

struct PluginInstance {
 public:
  // [control-thread] Copies `parameters` (its storage provider included), then builds
  // the processing host object for `frames` frames per chunk. The calling thread's log
  // context must already be `log_header`: the processing object takes it as its name
  // when "LOG_HEADER" is absent. Throws what the processing object's construction throws.
  PluginInstance(const HostServicesTable* host, const CPluginParameters& parameters,
                 std::string log_header, std::string name, bool file_mode, std::int32_t frames);
  PluginInstance(const PluginInstance&) = delete;
  PluginInstance& operator=(const PluginInstance&) = delete;
  // [control-thread] Destroys the processing object first, then the log-drain timer and
  // the services, then the rest.
  ~PluginInstance();

  // [any-thread] The text that names the instance in log lines; fixed at creation.
  const char* LogHeader() const { return processing.GetInstanceName().c_str(); }

  const HostServicesTable* const host;  // not owned
  CPluginParameters parameters;          // with the storage provider of the host's set
  const std::string log_header;
  const std::string name;
  // Set while connected to the host's services (StartUpdate). Changed only by the
  // update callbacks, which the host never runs beside other callbacks of the instance.
  std::shared_ptr<CHostServices> services;
  std::unique_ptr<CTimer> log_drain_timer;
  CMpxProcessing processing;
};

struct PluginClient {
 public:
  // [control-thread] A client of `instance` that has been told nothing yet.
  explicit PluginClient(PluginInstance& instance) : instance(instance) {}

  PluginInstance& instance;  // not owned; outlives the client
  CJsonClientState state;    // what this client was last told
};

// [control-thread] The delay the instance adds to the audio `audio_id` (empty: the main
// path), as frames at 192000 samples per second, rounded up.
int DelayFramesOf(PluginInstance& instance, const std::string& audio_id);

// The instance a handle acts on, for the callback frame.
inline PluginInstance& InstanceOf(PluginInstance& instance) { return instance; }
inline PluginInstance& InstanceOf(PluginClient& client) { return client.instance; }
