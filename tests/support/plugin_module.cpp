/*
 * Loads the plug-in once per process and records the lines it logs. PluginModule resolves the
 * initialisation export and keeps the descriptor, through which PluginHostLog sets the level and
 * the callback. The callback is a plain function with no user pointer, so its lines and switches
 * are globals under one mutex.
 */
#include "support/plugin_module.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "platform/dynamic_library.h"
#include "text/module_path.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

#ifdef _WIN32
constexpr const char* kPluginFile = "plugqrnl.dll";
#else
constexpr const char* kPluginFile = "plugqrnl.so";
#endif

std::mutex g_log_mutex;
std::vector<PluginLogLine> g_log_lines;
bool g_log_active = false;
bool g_log_throw_next = false;

void RecordLine(int32_t level, const char* text) {
  std::lock_guard<std::mutex> lock(g_log_mutex);
  if (g_log_throw_next) {
    // Cleared before the throw, so exactly one line fails; the lock is released as the exception
    // leaves.
    g_log_throw_next = false;
    throw std::runtime_error("host log failed");
  }
  g_log_lines.push_back(PluginLogLine{level, text ? text : ""});
}

}  // namespace

PluginModule::PluginModule() {
  const auto path = GetModulePath().parent_path() / kPluginFile;
  handle_ = PlatformLoadLibrary(path);
  auto init = reinterpret_cast<VORTAN_Plugin_Init_Fn>(Export("VORTAN_Plugin_Init"));
  if (handle_ == nullptr || init == nullptr) {
    std::fprintf(stderr, "the plug-in %s could not be loaded\n", path.string().c_str());
    std::abort();
  }
  descriptor_ = init();
}

PluginModule& PluginModule::Get() {
  static PluginModule module;
  return module;
}

const char* PluginModule::FileName() { return kPluginFile; }

void* PluginModule::Export(const char* name) const { return PlatformGetExport(handle_, name); }

void* PluginModule::ExportByOrdinal([[maybe_unused]] unsigned ordinal) const {
#ifdef _WIN32
  // MAKEINTRESOURCEA passes the number in place of a name pointer, so it must fit in 16 bits.
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_),
                                                MAKEINTRESOURCEA(ordinal)));
#else
  return nullptr;
#endif
}

PluginHostLog::PluginHostLog(int level) {
  {
    // Held only for the claim: a line logged during SetLevel or Connect needs the same mutex in
    // RecordLine.
    std::lock_guard<std::mutex> lock(g_log_mutex);
    if (g_log_active) std::abort();
    g_log_active = true;
    g_log_lines.clear();
  }
  SetLevel(level);
  Connect();
}

PluginHostLog::~PluginHostLog() {
  // The callback goes first, so the plug-in no longer holds it when the state is cleared for the
  // next log.
  Disconnect();
  std::lock_guard<std::mutex> lock(g_log_mutex);
  g_log_lines.clear();
  g_log_active = false;
  g_log_throw_next = false;
}

std::vector<PluginLogLine> PluginHostLog::Lines() const {
  std::lock_guard<std::mutex> lock(g_log_mutex);
  return g_log_lines;
}

std::size_t PluginHostLog::Count(std::string_view text) const {
  std::size_t count = 0;
  // Searches a copy taken under the lock, so lines may keep arriving; a line with two matches
  // counts once.
  for (const PluginLogLine& line : Lines())
    if (line.text.find(text) != std::string::npos) ++count;
  return count;
}

PluginLogLine PluginHostLog::Find(std::string_view text) const {
  for (const PluginLogLine& line : Lines())
    if (line.text.find(text) != std::string::npos) return line;
  return {0, ""};
}

void PluginHostLog::Clear() {
  std::lock_guard<std::mutex> lock(g_log_mutex);
  g_log_lines.clear();
}

void PluginHostLog::ThrowAtNextLine() {
  std::lock_guard<std::mutex> lock(g_log_mutex);
  g_log_throw_next = true;
}

void PluginHostLog::SetLevel(int level) { PluginModule::Get().Descriptor().SetLogLevel(level); }
void PluginHostLog::Connect() { PluginModule::Get().Descriptor().SetLoggerCallback(&RecordLine); }
void PluginHostLog::Disconnect() { PluginModule::Get().Descriptor().SetLoggerCallback(nullptr); }
