/*
 * Carries out the steps that the load modes share: opening the plug-in library and asking it for
 * its descriptor, connecting a log function, running an instance over generated audio, and closing
 * the library again. LoadPlugin fills a Plugin, ReadDescriptor then checks it and connects
 * HostLog, and RunInstance takes the descriptor from StaticInit to StaticExit. Lines the plug-in
 * logs gather in one list under a mutex, which the modes search and clear between steps.
 */
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <limits>
#include <mutex>
#include <thread>

#include "load_cycles/load_host.h"

namespace loadhost {

namespace {

std::mutex g_log_mutex;
std::vector<std::string> g_log_lines;
std::atomic<bool> g_host_gone{false};

constexpr std::uint32_t kFrames = 256;

bool Fail(std::string& error, std::string text) {
  error = std::move(text);
  return false;
}

// One chunk through the audio slot; `invalid` puts a NaN in it, which the plug-in
// reports from the audio thread through its log ring.
void FeedChunk(const PluginDescriptor& d, PluginInstance* instance, int index, bool invalid) {
  alignas(64) float in[kFrames];
  alignas(64) float out[kFrames];
  // The phase runs on across chunks: chunk 1 begins at sample 256, phase 2.56, so the sine has no
  // jump where two chunks meet.
  for (std::uint32_t i = 0; i < kFrames; ++i)
    in[i] = std::sin(static_cast<float>(index * kFrames + i) * 0.01f) * 0.5f;
  if (invalid) in[kFrames / 2] = std::numeric_limits<float>::quiet_NaN();
  d.ProcessAudio(instance, in, out);
}

}  // namespace

void HostLog(std::int32_t, const char* text) {
  // Tested before the lock, so a late line does not touch the list, which may already be destroyed
  // during exit. _Exit runs no static destructors and need not flush stdio, hence the fflush.
  if (g_host_gone.load()) {
    std::fputs("load-host: FAILED: the plug-in logged after the host's exit began\n", stdout);
    std::fflush(stdout);
    std::_Exit(1);
  }
  std::lock_guard<std::mutex> lock(g_log_mutex);
  g_log_lines.emplace_back(text ? text : "");
}

// Hands out a copy made under the lock, so a caller can walk the lines while another thread logs.
std::vector<std::string> HostLogLines() {
  std::lock_guard<std::mutex> lock(g_log_mutex);
  return g_log_lines;
}

bool HostLogContains(std::string_view text) {
  for (const std::string& line : HostLogLines())
    if (line.find(text) != std::string::npos) return true;
  return false;
}

void ClearHostLog() {
  std::lock_guard<std::mutex> lock(g_log_mutex);
  g_log_lines.clear();
}

bool LoadPlugin(const std::filesystem::path& path, Plugin& plugin, std::string& error) {
  return AttachPlugin(OpenLibrary(path, error), plugin, error);
}

bool AttachPlugin(void* library, Plugin& plugin, std::string& error) {
  plugin.library = library;
  // `error` is left as it is here: LoadPlugin passes the same string to OpenLibrary first, and a
  // reason written there must survive.
  if (plugin.library == nullptr) return false;
  auto init = reinterpret_cast<VORTAN_Plugin_Init_Fn>(LibraryExport(plugin.library, "VORTAN_Plugin_Init"));
  plugin.d = init ? init() : nullptr;
  if (plugin.d == nullptr) {
    // A library without a descriptor is closed here, so after a failure the caller has nothing to
    // unload.
    UnloadPlugin(plugin);
    return Fail(error, "no descriptor from VORTAN_Plugin_Init");
  }
  return true;
}

void UnloadPlugin(Plugin& plugin) {
  if (plugin.library) CloseLibrary(plugin.library);
  plugin = Plugin{};
}

bool ReadDescriptor(const Plugin& plugin, std::string& error) {
  const PluginDescriptor& d = *plugin.d;
  auto name = reinterpret_cast<const char* (*)()>(LibraryExport(plugin.library, "VORTAN_Plugin_GetName"));
  // The size is compared first: with another layout, d.name could not be read reliably, and ||
  // stops before it.
  if (d.size != sizeof(PluginDescriptor) || name == nullptr || std::strcmp(name(), d.name) != 0)
    return Fail(error, "the descriptor does not read as expected");
  d.SetLogLevel(4);
  d.SetLoggerCallback(&HostLog);
  return true;
}

int CheckAcceptedHost(const PluginDescriptor& d) {
  PluginHostInfo info{};
  info.family = 1;
  info.version = 5;
  info.host_vars_compat = 2;
  return d.CheckCompatibility(&info);
}

bool RunInstance(const Plugin& plugin, int chunks, bool fresh_audio_thread, std::string& error) {
  const PluginDescriptor& d = *plugin.d;
  if (d.StaticInit() != 1) return Fail(error, "StaticInit failed");
  CPluginParameters* parameters = d.NewParameters();
  HostServicesTable services{};  // not reached: no updates are started
  PluginInstance* instance =
      d.CreateInstance3(&services, "", "load", "", "", nullptr, parameters, kFrames);
  // Freed before the null check, so a failed creation releases the parameters too.
  d.FreeParameters(parameters);
  if (instance == nullptr) {
    d.StaticExit();
    return Fail(error, "CreateInstance3 failed");
  }
  auto audio = [&] {
    // The NaN goes into the middle chunk: index 4 of 8, index 1 of 2.
    for (int i = 0; i < chunks; ++i) FeedChunk(d, instance, i, i == chunks / 2);
  };
  // Either way the audio calls have ended before DeleteInstance; the join sees to it for the
  // thread.
  if (fresh_audio_thread)
    std::thread(audio).join();
  else
    audio();
  d.DeleteInstance(instance);  // delivers the lines the audio path queued
  d.StaticExit();
  return true;
}

HostLogCallback MakeRuntimeFunction(HostLogCallback target, std::string& error) {
  // movabs rax, target; jmp rax. Both x86-64 calling conventions leave rax free and
  // pass the arguments through untouched.
  unsigned char code[12] = {0x48, 0xB8};
  const auto address = reinterpret_cast<std::uintptr_t>(target);
  // The eight address bytes fill code[2] to code[9], between the two opcode bytes and the jump.
  // memcpy is used because offset 2 is not aligned for a pointer.
  std::memcpy(code + 2, &address, sizeof address);
  code[10] = 0xFF;
  code[11] = 0xE0;
  return reinterpret_cast<HostLogCallback>(MakeExecutableCopy(code, sizeof code, error));
}

// Both folders must exist. A failed copy throws filesystem_error, as no error_code is passed.
void CopyPluginFiles(const std::filesystem::path& from, const std::filesystem::path& to) {
  for (const char* file : {kPluginFile, kEncoderFile})
    std::filesystem::copy_file(from / file, to / file,
                               std::filesystem::copy_options::overwrite_existing);
}

void HostGone() { g_host_gone.store(true); }

void Say(const std::string& text) { std::cout << "load-host: " << text << std::endl; }

}  // namespace loadhost
