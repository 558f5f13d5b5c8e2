// Creating and deleting instances.
#include <array>
#include <memory>
#include <string>

#include "log/callback_failure.h"
#include "log/log_queue.h"
#include "log/log_setup.h"
#include "plugin/callback_frame.h"
#include "plugin/instance_connection.h"
#include "plugin/instance_storage.h"
#include "plugin/plugin_callbacks.h"
#include "plugin/product.h"
#include "plugin/supported_frames.h"
#include "plugin/plugin_text.h"
#include "text/flag_text.h"

namespace {

constexpr long long kDefaultFileSeconds = 1800;
// The frame count CreateInstance passes on, and the number the descriptor states.
constexpr std::uint32_t kDefaultFrames = 256;

// "FILE_MODE": empty for live processing, else a number of seconds (0: length unknown).
// Returns false, after the ERROR line, when the text is no such number.
bool ReadFileMode(const CPluginParameters& parameters, bool& file_mode) {
  const std::string text = parameters.GetParamString("FILE_MODE", "");
  file_mode = !text.empty();
  if (!file_mode) return true;
  const std::optional<long long> seconds = ParseWholeInteger(text);
  if (!seconds) {
    LOGM(LL_ERROR, "FILE_MODE needs a number of seconds");
    return false;
  }
  if (*seconds < 0) {
    LOGM(LL_ERROR, "FILE_MODE needs a positive number of seconds");
    return false;
  }
  if (*seconds == 0)
    LOGM(LL_VERB3, "FILE_MODE with unknown length, using ", kDefaultFileSeconds, " seconds");
  else
    LOGM(LL_VERB3, "FILE_MODE with ", *seconds, " seconds");
  return true;
}

std::string LogHeaderFor(const CPluginParameters& parameters, const char* name) {
  if (std::optional<std::string> header = parameters.GetParamOptional("LOG_HEADER")) return *header;
  if (name == nullptr) return {};
  return std::string("[") + name + "] ";
}

PluginInstance* CreateInstanceBody(const HostServicesTable* host, const char* name,
                                   const PluginWChar* save_path, CPluginParameters& parameters,
                                   std::uint32_t frames) {
  bool file_mode = false;
  if (!ReadFileMode(parameters, file_mode)) return nullptr;
  const std::string header = LogHeaderFor(parameters, name);
  LogContextGuard guard(header.c_str());
  PrepareLoggersForInstance();
  if (!IsSupportedFrameCount(frames)) {
    LOGM(LL_FATAL, "Can not create the process instance with ", frames,
         " frames per chunk (allowed:", kSupportedFramesText, ")");
    return nullptr;
  }
  LOGM(LL_VERB, kProductName, " Version ", kProductVersion, " ", file_mode ? " (File mode)" : "");
  auto instance = std::make_unique<PluginInstance>(host, parameters, header, TextArg(name),
                                                   file_mode, static_cast<std::int32_t>(frames));
  instance->processing.SetupAuxOutputs(1024, 192000);
  if (!instance->processing.HasStage()) {
    LOGM(LL_FATAL, "Error creating the process, aborting");
    return nullptr;
  }
  if (!PrepareInstanceStorage(*instance, save_path)) return nullptr;
  return instance.release();
}

}  // namespace

extern "C" {

PluginInstance* plugqrnl_CreateInstance3(const HostServicesTable* host, const char*,
                                         const char* name, const char*, const char*,
                                         const PluginWChar* save_path, CPluginParameters* parameters,
                                         std::uint32_t frames) {
  return CatchFrame("CreateInstance3", static_cast<PluginInstance*>(nullptr), [&] {
    if (parameters == nullptr) return static_cast<PluginInstance*>(nullptr);
    return CreateInstanceBody(host, name, save_path, *parameters, frames);
  });
}

PluginInstance* plugqrnl_CreateInstance(const HostServicesTable* host, const char* text1,
                                        const char* name, const char* text2, const char* text3,
                                        const PluginWChar* save_path, CPluginParameters* parameters) {
  return CatchFrame("CreateInstance", static_cast<PluginInstance*>(nullptr), [&] {
    return plugqrnl_CreateInstance3(host, text1, name, text2, text3, save_path, parameters,
                                    kDefaultFrames);
  });
}

int plugqrnl_TerminateInstance(PluginInstance* instance) {
  return InstanceFrame("TerminateInstance", instance, -1, kNullMessage,
                       [](PluginInstance&) { return 0; });
}

void plugqrnl_DeleteInstance(PluginInstance* instance) {
  InstanceFrame("DeleteInstance", instance, NoResult{}, kNullMessage, [](PluginInstance& self) {
    // The host believes the instance gone once this returns, so every step runs
    // whatever an earlier one threw (a sink that fails, a storage that cannot name its
    // file): each failure is logged and the teardown goes on.
    const auto step = [](auto&& work) {
      GuardCallback("DeleteInstance", CallbackLog::kMain, work);
    };
    // Queued lines of this instance reach the host first. The host's services are let
    // go before anything else: their timers and listener would otherwise run on into
    // an instance that is being taken apart.
    step([] { FlushLogQueue(); });
    step([&self] { DisconnectInstance(self); });
    step([&self] { self.processing.ReportProcessingSpeed(); });
    step([&self] { StoreInstanceState(self); });
    delete &self;
    // Lines logged while the instance was taken apart (the encoder library's logger
    // thread delivers its last ones as its instance is deleted) reach the host before
    // the host may unload the plug-in.
    step([] { FlushLogQueue(); });
    return NoResult{};
  });
}

}  // extern "C"
