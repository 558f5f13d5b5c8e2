// The built plug-in, loaded the way a host loads it: at run time from beside the test
// executable (dlopen natively, LoadLibraryExW under wine), and reached only through its
// exports and descriptor. The plug-in then loads the stand-in encoder library from its
// own folder, as it loads the real one.
//
//   const PluginDescriptor& d = PluginModule::Get().Descriptor();
//   PluginHostLog log;                    // the host's log function, recording
//   CPluginParameters* p = d.NewParameters();
//
// The plug-in's code in the module is a copy of its own, apart from the copy linked
// into the test executable: its loggers, globals and thread contexts are the module's.
#pragma once

#include <cstddef>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "plugqrnl/plugqrnl_abi.h"

class PluginModule {
 public:
  // The module, loaded on first use; aborts the test binary with a message when the
  // plug-in cannot be loaded, since nothing after that could pass.
  static PluginModule& Get();
  // The plug-in's file name on this platform: plugqrnl.dll or plugqrnl.so.
  static const char* FileName();

  // The export `name`, or null.
  void* Export(const char* name) const;
  // The export with ordinal `ordinal` (Windows; null elsewhere).
  void* ExportByOrdinal(unsigned ordinal) const;
  // What VORTAN_Plugin_Init returns.
  const PluginDescriptor& Descriptor() const { return *descriptor_; }

 private:
  PluginModule();
  void* handle_ = nullptr;
  const PluginDescriptor* descriptor_ = nullptr;
};

struct PluginLogLine {
  int level;
  std::string text;  // as the host received it, the thread's log context in front
};

// The host's log function, installed through SetLoggerCallback at the given level while
// the object lives; lines may arrive from any thread. Only one may exist at a time.
class PluginHostLog {
 public:
  explicit PluginHostLog(int level = 10);
  ~PluginHostLog();
  PluginHostLog(const PluginHostLog&) = delete;
  PluginHostLog& operator=(const PluginHostLog&) = delete;

  std::vector<PluginLogLine> Lines() const;
  // How many lines contain `text`.
  std::size_t Count(std::string_view text) const;
  bool Contains(std::string_view text) const { return Count(text) > 0; }
  // The first line that contains `text`, or an empty line of level 0.
  PluginLogLine Find(std::string_view text) const;
  void Clear();
  void SetLevel(int level);
  // Hands the log function in again (SetLoggerCallback), or null.
  void Connect();
  void Disconnect();
  // The next line the host receives is not recorded: the log function throws
  // std::runtime_error("host log failed") instead, as a failing host logger would.
  void ThrowAtNextLine();
};
