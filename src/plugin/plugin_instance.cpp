/*
 * Builds and destroys the instance behind the host's handle, and converts its delay estimate to
 * output frames.
 */
#include "plugin/plugin_instance.h"

#include <utility>

#include "host/host_services.h"
#include "plugin/plugin_text.h"

// `this->parameters` is the member copy, not the caller's set of the same name; it is declared
// before `processing`, so it is ready by then.
PluginInstance::PluginInstance(const HostServicesTable* host, const CPluginParameters& parameters,
                               std::string log_header, std::string name, bool file_mode,
                               std::int32_t frames)
    : host(host),
      parameters(parameters, CPluginParameters::WithProvider{}),
      log_header(std::move(log_header)),
      name(std::move(name)),
      processing(file_mode, this->parameters, frames) {}

// Defined here because unique_ptr<CTimer> needs the complete type to delete it.
PluginInstance::~PluginInstance() = default;

int DelayFramesOf(PluginInstance& instance, const std::string& audio_id) {
  const DelayEstimate estimate = instance.processing.GetDelayEstimate(audio_id);
  return DelayFramesAt192k(estimate.first, estimate.second);
}
