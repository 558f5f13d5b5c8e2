#include "plugin_host.h"

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "host_log.h"
#include "platform/storage_file.h"
#include "tool_platform.h"
#include "utf16.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kDescriptorSize = 432;

// The slots this host calls; a descriptor with any of them null is not usable.
bool SlotsPresent(const PluginDescriptor& d, std::string& missing) {
  const struct {
    const void* slot;
    const char* name;
  } slots[] = {
      {reinterpret_cast<const void*>(d.StaticInit), "StaticInit"},
      {reinterpret_cast<const void*>(d.StaticExit), "StaticExit"},
      {reinterpret_cast<const void*>(d.CheckCompatibility), "CheckCompatibility"},
      {reinterpret_cast<const void*>(d.SetLoggerCallback), "SetLoggerCallback"},
      {reinterpret_cast<const void*>(d.SetLogLevel), "SetLogLevel"},
      {reinterpret_cast<const void*>(d.NewParameters), "NewParameters"},
      {reinterpret_cast<const void*>(d.FreeParameters), "FreeParameters"},
      {reinterpret_cast<const void*>(d.SetParameter), "SetParameter"},
      {reinterpret_cast<const void*>(d.CreateInstance3), "CreateInstance3"},
      {reinterpret_cast<const void*>(d.DeleteInstance), "DeleteInstance"},
      {reinterpret_cast<const void*>(d.StartUpdate), "StartUpdate"},
      {reinterpret_cast<const void*>(d.StopUpdate), "StopUpdate"},
      {reinterpret_cast<const void*>(d.TerminateUpdate), "TerminateUpdate"},
      {reinterpret_cast<const void*>(d.ProcessAudio), "ProcessAudio"},
      {reinterpret_cast<const void*>(d.NewClient), "NewClient"},
      {reinterpret_cast<const void*>(d.DeleteClient), "DeleteClient"},
      {reinterpret_cast<const void*>(d.ProcessJson), "ProcessJson"},
      {reinterpret_cast<const void*>(d.FreeJsonAnswer), "FreeJsonAnswer"},
      {reinterpret_cast<const void*>(d.LoadState), "LoadState"},
      {reinterpret_cast<const void*>(d.SaveState), "SaveState"},
      {reinterpret_cast<const void*>(d.GetPossibleProcessChunkFrames), "GetPossibleProcessChunkFrames"},
      {reinterpret_cast<const void*>(d.SetPresetManager), "SetPresetManager"},
  };
  for (const auto& s : slots)
    if (!s.slot) {
      missing = s.name;
      return false;
    }
  return true;
}

// Whether a file can be made in `directory`, found by making one and removing it again.
// The probe takes a name of its own that is free: it is created exclusively, so nothing
// already there (a user's file, a link, a FIFO) is ever opened, written through or
// waited on. Empty when it can; otherwise the system's text for why not.
std::string CannotCreateFileIn(const fs::path& directory) {
  // Not random, only unlikely to be taken: a name that is taken is skipped.
  auto mark =
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  int code = EEXIST;
  for (int attempt = 0; attempt < 64 && code == EEXIST; ++attempt) {
    mark = mark * 6364136223846793005u + 1442695040888963407u;  // the next name to try
    char name[48];
    std::snprintf(name, sizeof name, ".qrnl-host-write-test-%016llx",
                  static_cast<unsigned long long>(mark));
    const fs::path probe = directory / name;
    int fd = -1;
    code = platform::CreateFileExclusive(probe, fd);
    if (code != 0) continue;
    platform::CloseFileChecked(fd);
    std::error_code ignored;
    fs::remove(probe, ignored);
    return {};
  }
  return platform::ErrorCodeText(code);
}

// Creates `directory` when missing and proves that a file can be made in it.
bool WritableDirectory(const fs::path& directory, std::string& error) {
  std::error_code ec;
  if (fs::exists(directory, ec) && !fs::is_directory(directory, ec)) {
    error = "state directory " + Utf8FromPath(directory) + " is not a directory";
    return false;
  }
  std::error_code create_error;
  fs::create_directories(directory, create_error);
  if (!fs::is_directory(directory, ec)) {
    error = "state directory " + Utf8FromPath(directory) + " cannot be created" +
            (create_error ? " (" + create_error.message() + ")" : "");
    return false;
  }
  if (const std::string why = CannotCreateFileIn(directory); !why.empty()) {
    error = "state directory " + Utf8FromPath(directory) + " is not writable (" + why + ")";
    return false;
  }
  return true;
}

}  // namespace

bool PluginHost::Load(const std::string& path, int log_level, std::string& error) {
  std::error_code ec;
  const fs::file_status status = fs::status(PathFromUtf8(path), ec);
  if (fs::is_directory(status)) {
    error = "plug-in " + path + " is a directory, not a library";
    return false;
  }
  if (!fs::exists(status)) {
    error = "plug-in " + path + " does not exist";
    return false;
  }
  // Only absolute paths are loaded, so the system never searches other folders for it.
  const fs::path full = fs::absolute(PathFromUtf8(path), ec);
  if (ec) {
    error = "plug-in " + path + ": " + ec.message();
    return false;
  }
  const std::string absolute = Utf8FromPath(full);
  std::string reason;
  library_ = hostplat::OpenLibrary(absolute, reason);
  path_ = absolute;
  if (!library_) {
    error = "cannot load plug-in " + path + ": " + reason;
    return false;
  }
  auto init = reinterpret_cast<VORTAN_Plugin_Init_Fn>(hostplat::LibrarySymbol(library_, "VORTAN_Plugin_Init"));
  if (!init) {
    error = path + " is not a plug-in: it has no export VORTAN_Plugin_Init";
    return false;
  }
  descriptor_ = init();
  if (!descriptor_) {
    error = path + ": VORTAN_Plugin_Init returned no descriptor";
    return false;
  }
  if (descriptor_->size != kDescriptorSize) {
    error = path + ": descriptor of " + std::to_string(descriptor_->size) + " bytes, this host needs " +
            std::to_string(kDescriptorSize);
    descriptor_ = nullptr;
    return false;
  }
  std::string missing;
  if (!SlotsPresent(*descriptor_, missing)) {
    error = path + ": the descriptor has no " + missing + " callback";
    descriptor_ = nullptr;
    return false;
  }
  PluginHostInfo info{};
  info.version = 5;
  info.family = 1;
  info.host_vars_compat = 2;
  if (descriptor_->CheckCompatibility(&info) != 1) {
    error = path + " refuses this host (CheckCompatibility)";
    descriptor_ = nullptr;
    return false;
  }
  SetHostLogLevel(log_level);
  descriptor_->SetLogLevel(log_level);
  descriptor_->SetLoggerCallback(HostLogLine);
  return true;
}

std::string PluginHost::AllowedFrames() const {
  std::string text;
  const int* allowed = descriptor_->GetPossibleProcessChunkFrames();
  for (; allowed && *allowed; ++allowed) text += (text.empty() ? "" : ",") + std::to_string(*allowed);
  return text;
}

bool PluginHost::PrepareStorage(const HostOptions& options, std::string& error) {
  if (!options.state_dir.empty()) {
    // The plug-in keeps its state file in the save path or its "state" folder, which is
    // made here so that either is there.
    std::error_code ec;
    const fs::path save = fs::absolute(PathFromUtf8(options.state_dir), ec);
    if (ec) {
      error = "state directory " + options.state_dir + ": " + ec.message();
      return false;
    }
    if (!WritableDirectory(save, error) || !WritableDirectory(save / "state", error)) return false;
    save_path_ = Utf16FromUtf8(Utf8FromPath(save));
  } else if (!options.preset_dir.empty()) {
    if (!WritableDirectory(PathFromUtf8(options.preset_dir), error)) return false;
    presets_ = std::make_unique<PresetDirectory>(options.preset_dir);
  }
  return true;
}

bool PluginHost::Open(const HostOptions& options, std::string& error) {
  const PluginDescriptor& d = *descriptor_;
  bool frames_ok = false;
  for (const int* f = d.GetPossibleProcessChunkFrames(); f && *f; ++f)
    frames_ok = frames_ok || static_cast<std::uint32_t>(*f) == options.frames;
  if (!frames_ok) {
    error = "the plug-in does not take " + std::to_string(options.frames) +
            " frames per chunk (allowed: " + AllowedFrames() + ")";
    return false;
  }

  if (!Initialise(error)) return false;

  CPluginParameters* parameters = d.NewParameters();
  if (!parameters) {
    error = "the plug-in gave no parameter set";
    Close();
    return false;
  }
  for (const auto& [name, value] : options.params) d.SetParameter(parameters, name.c_str(), value.c_str());
  if (options.file_mode) {
    const auto seconds = static_cast<long long>(options.seconds + 0.999);
    d.SetParameter(parameters, "FILE_MODE", std::to_string(seconds).c_str());
  }
  if (presets_)
    d.SetPresetManager(parameters, presets_->Base().c_str(), PresetDirectory::Read, PresetDirectory::FreeText,
                       PresetDirectory::Write, PresetDirectory::Exists, PresetDirectory::List,
                       PresetDirectory::FreeList, PresetDirectory::Remove, PresetDirectory::Rename, 0,
                       presets_.get());
  instance_ = d.CreateInstance3(services_.Table(), "", "qrnl-host", "", "",
                                save_path_.empty() ? nullptr : save_path_.c_str(), parameters, options.frames);
  d.FreeParameters(parameters);  // the instance keeps its own copy
  if (!instance_) {
    error = "the plug-in could not create an instance (its log above says why)";
    Close();
    return false;
  }
  state_loaded_ = d.LoadState(instance_) == 1;
  d.StartUpdate(instance_, services_.Handle());
  started_ = true;
  client_ = d.NewClient(instance_);
  if (!client_) {
    error = "the plug-in opened no JSON client";
    Close();
    return false;
  }
  return true;
}

bool PluginHost::Initialise(std::string& error) {
  if (initialised_) return true;
  if (descriptor_->StaticInit() != 1) {
    error = "the plug-in's initialisation failed (StaticInit)";
    return false;
  }
  initialised_ = true;
  return true;
}

void* PluginHost::EncoderSymbol(const char* name) const {
  if (!initialised_) return nullptr;
  const auto folder = path_.find_last_of("/\\");
  if (folder == std::string::npos) return nullptr;
  return hostplat::LoadedLibrarySymbol(path_.substr(0, folder + 1) + hostplat::kEncoderFileName, name);
}

void PluginHost::Close() {
  if (!descriptor_) return;
  const PluginDescriptor& d = *descriptor_;
  if (client_) d.DeleteClient(client_);
  client_ = nullptr;
  if (started_) {
    d.StopUpdate(instance_);
    d.TerminateUpdate(instance_);
  }
  started_ = false;
  if (instance_) {
    // DeleteInstance stores the state too, but says nothing of how that went: the save
    // is asked for first, so that a failed one is known (DeleteInstance then has
    // nothing left to write, or tries once more).
    state_saved_ = d.SaveState(instance_) == 1;
    d.DeleteInstance(instance_);
  }
  instance_ = nullptr;
  if (initialised_) d.StaticExit();
  initialised_ = false;
}

std::string PluginHost::Ask(const std::string& request) {
  if (!client_) return {};
  char* answer = descriptor_->ProcessJson(client_, request.c_str(), nullptr);
  if (!answer) return {};
  std::string text = answer;
  descriptor_->FreeJsonAnswer(answer);
  // Raw line breaks in JSON are only white space (inside strings they are escaped).
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}
