// FakePresetManager: the host's eight preset-manager functions over a map, recording
// every call with its UTF-16 path (kept in UTF-8 for comparison).
//
//   FakePresetManager host;
//   auto provider = host.MakeProvider("/base");   // a CPreset_Provider_Custom over it
//   host.files[u"/base/state.json"] = "{}";
//   ... EXPECT_EQ(host.calls[0], "read /base/state.json");
//
// Faults: `drop_writes` makes write store nothing (the host's write has no result),
// `fail_rename` makes rename answer failure, `refuse_reads` makes read give null.
// Another writer: `after_exists` runs once exists has answered, with the path asked
// about, so a test can put a file at a name the plug-in just found free.
// Not thread-safe: one test thread at a time.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "storage/preset_provider_custom.h"

class FakePresetManager {
 public:
  std::shared_ptr<CPreset_Provider_Custom> MakeProvider(const char* base_directory,
                                                        int forced_read_only = 0,
                                                        bool with_free_text = true);
  // The file's text, or "<none>".
  std::string File(const std::u16string& path) const;
  // The paths (UTF-8) of the files whose names end in ".tmp", sorted.
  std::vector<std::string> TemporaryFiles() const;

  std::map<std::u16string, std::string> files;
  std::vector<std::string> calls;  // "read <path>", "write <path> <text>", ...
  int texts_freed = 0;
  int lists_freed = 0;
  bool drop_writes = false;
  bool fail_rename = false;
  bool refuse_reads = false;
  std::vector<std::u16string> listed;  // what list answers
  std::function<void(const std::u16string& path)> after_exists;

  // Calls `install` with the eight functions in SetPresetManager's order and this
  // object as the user data, the way a host lends them.
  template <typename Install>
  void Lend(Install&& install) {
    install(&Read, &FreeText, &Write, &Exists, &List, &FreeList, &Remove, &Rename,
            static_cast<void*>(this));
  }

 private:
  static const char* Read(const PluginWChar* path, void* user);
  static void FreeText(const char* text, void* user);
  static int Write(const PluginWChar* path, const char* text, void* user);
  static int Exists(const PluginWChar* path, void* user);
  static const PluginWChar* const* List(void* user);
  static void FreeList(const PluginWChar* const* list, void* user);
  static int Remove(const PluginWChar* path, void* user);
  static int Rename(const PluginWChar* from, const PluginWChar* to, void* user);

  std::vector<const PluginWChar*> list_array_;
};

// [any-thread] UTF-16 text to UTF-8 (both platforms' host paths).
std::string Utf16ToUtf8Text(const std::u16string& text);
