// Loading the plug-in and driving its lifecycle through the C boundary only:
//   Load:  the library by path, VORTAN_Plugin_Init, the descriptor's size and slots,
//          CheckCompatibility with a version-5 host record, the host log function;
//   Open:  StaticInit, the parameter set (and the preset manager), CreateInstance3,
//          LoadState, StartUpdate, a JSON client;
//   Close: DeleteClient, StopUpdate, TerminateUpdate, SaveState (whose result says
//          whether the state was stored), DeleteInstance, StaticExit.
// Every failure comes back as one line of text for the user.
#pragma once

#include <memory>
#include <string>

#include "host_options.h"
#include "host_services.h"
#include "plugqrnl/plugqrnl_abi.h"
#include "preset_directory.h"
#include "utf16.h"

class PluginHost {
 public:
  PluginHost() = default;
  ~PluginHost() { Close(); }
  PluginHost(const PluginHost&) = delete;
  PluginHost& operator=(const PluginHost&) = delete;

  // [control-thread] Loads and checks the plug-in at `path`; sets the log level first.
  bool Load(const std::string& path, int log_level, std::string& error);
  // [control-thread] After Load: the library's initialisation (StaticInit), which loads
  // the encoder library. Open does it too; Close undoes it.
  bool Initialise(std::string& error);
  // [control-thread] Makes the state folder that the options name (--state-dir: its
  // "state" subfolder too; --preset-dir) and proves it writable. Needs no plug-in.
  bool PrepareStorage(const HostOptions& options, std::string& error);
  // [control-thread] After PrepareStorage and Load: initialises the library and creates,
  // loads and starts an instance with a client. On failure everything opened so far is
  // closed again.
  bool Open(const HostOptions& options, std::string& error);
  // [control-thread] Stops and deletes what Open made, in order. Safe to call twice.
  void Close();
  // [control-thread] After Close: whether the plug-in stored its state when its instance
  // was closed (SaveState succeeded: the settings were written, or there was nothing to
  // write). True when no instance was closed.
  bool StateSaved() const { return state_saved_; }

  const PluginDescriptor& Descriptor() const { return *descriptor_; }
  PluginInstance* Instance() const { return instance_; }
  const HostServices& Services() const { return services_; }
  // The state's origin after Open: "loaded" or "new".
  const char* StateOrigin() const { return state_loaded_ ? "loaded" : "new"; }

  // [control-thread] One JSON request through the client; the answer on one line ("" when
  // the plug-in gave none).
  std::string Ask(const std::string& request);

  // The frame counts the plug-in allows, "128,192,...".
  std::string AllowedFrames() const;

  // [any-thread] An export of the encoder library beside the plug-in, once the plug-in
  // has loaded it (after Initialise); null otherwise. The host uses only the version
  // text and the stand-in's send-queue query.
  void* EncoderSymbol(const char* name) const;
  // The plug-in's absolute path after Load.
  const std::string& Path() const { return path_; }

 private:
  void* library_ = nullptr;
  std::string path_;
  const PluginDescriptor* descriptor_ = nullptr;
  HostServices services_;
  std::unique_ptr<PresetDirectory> presets_;
  PluginWString save_path_;
  bool initialised_ = false, started_ = false, state_loaded_ = false, state_saved_ = true;
  PluginInstance* instance_ = nullptr;
  PluginClient* client_ = nullptr;
};
