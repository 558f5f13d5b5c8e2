#include "plugin/plugin_instance.h"

#include <utility>

#include "host/host_services.h"
#include "log/log.h"
#include "storage/storage_name.h"
#include "plugin/plugin_text.h"

namespace {

// "STATE_FILENAME" and "STATE_ONAIR" name files inside the state storage. A name that
// could lead out of it (a separator of either kind, a drive, "..", a control character)
// is refused here, and the storage keeps its default name.
bool ConfineStateFileNames(CPluginParameters& parameters) {
  for (const char* key : {"STATE_FILENAME", "STATE_ONAIR"}) {
    const std::optional<std::string> name = parameters.GetParamOptional(key);
    if (!name || name->empty()) continue;
    bool plain = false;
    try {
      plain = IsPlainFileName(Utf8ToPath(*name));
    } catch (const std::exception&) {
    }
    if (plain) continue;
    LOGM(LL_ERROR, key, " must be a plain file name, keeping the default");
    parameters.SetParameter(key, "");
  }
  return true;
}

}  // namespace

PluginInstance::PluginInstance(const HostServicesTable* host, const CPluginParameters& parameters,
                               std::string log_header, std::string name, bool file_mode,
                               std::int32_t frames)
    : host(host),
      parameters(parameters, CPluginParameters::WithProvider{}),
      log_header(std::move(log_header)),
      name(std::move(name)),
      // The names are checked before the processing object reads them.
      processing((ConfineStateFileNames(this->parameters), file_mode), this->parameters, frames) {}

PluginInstance::~PluginInstance() = default;

int DelayFramesOf(PluginInstance& instance, const std::string& audio_id) {
  const DelayEstimate estimate = instance.processing.GetDelayEstimate(audio_id);
  return DelayFramesAt192k(estimate.first, estimate.second);
}
