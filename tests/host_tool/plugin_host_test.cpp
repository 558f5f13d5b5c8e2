// The stand-in host's refusal of what is no plug-in library, one clear line each, and
// its preparation of the state folder.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "occupants.h"
#include "plugin_host.h"
#include "preset_directory.h"
#include "support/file_text.h"
#include "support/hang_guard.h"
#include "support/temp_dir.h"

namespace {

TEST(PluginHost, WhatIsNoLibraryIsNamedForWhatItIs) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "folder");
  std::ofstream(dir.path() / "text.so") << "not a library";
  const struct {
    std::string name;
    std::string error_start;
  } cases[] = {
      {"folder", " is a directory, not a library"},
      {"missing.so", " does not exist"},
      {"text.so", "cannot load plug-in "},
  };
  for (const auto& c : cases) {
    const std::string path = Utf8FromPath(dir.path() / c.name);
    PluginHost host;
    std::string error;
    EXPECT_FALSE(host.Load(path, 0, error)) << c.name;
    EXPECT_NE(error.find(c.error_start), std::string::npos) << c.name << ": " << error;
    EXPECT_EQ(host.EncoderSymbol("qrnlEncoderGetVersionNumberString"), nullptr) << c.name;
  }
}

// The state folder is proved writable with a new file of the host's own: what a user
// has at the name such a probe once had (a file of their own, a link, a FIFO) is never
// opened, written through, waited on or removed, and no probe is left behind.
TEST(PluginHost, TheStateFolderProbeNeverTouchesWhatIsThere) {
  namespace fs = std::filesystem;
  const struct {
    const char* name;
    Occupy occupy;
  } occupants[] = {
      {"a file of the user's",
       [](const fs::path& at, const fs::path&) { std::ofstream(at) << "mine"; }},
#ifndef _WIN32
      {"a link to an outside file", LinkToOutside},
      {"a FIFO", Fifo},
#endif
  };
  for (const bool preset : {false, true})
    for (const auto& o : occupants) {
      SCOPED_TRACE(std::string(o.name) + (preset ? ", --preset-dir" : ", --state-dir"));
      TempDir dir;
      const fs::path folder = dir.path() / "state", outside = dir.path() / "outside.json";
      const fs::path at = folder / ".qrnl-host-write-test";
      fs::create_directory(folder);
      std::ofstream(outside) << "outside";
      o.occupy(at, outside);
      HostOptions options;
      (preset ? options.preset_dir : options.state_dir) = Utf8FromPath(folder);
      PluginHost host;
      std::string error;
      bool prepared = false;
      EXPECT_TRUE(FinishesWithin(
          kHangDeadline, [&] { prepared = host.PrepareStorage(options, error); },
          [&] { ReleaseFifoOpeners(at); }))
          << "the probe hung";
      EXPECT_TRUE(prepared) << error;
      EXPECT_EQ(ReadFileText(outside), "outside");
      std::set<std::string> names;
      for (const auto& entry : fs::directory_iterator(folder))
        names.insert(Utf8FromPath(entry.path().filename()));
      // --state-dir makes the plug-in's "state" folder inside.
      std::set<std::string> wanted = {".qrnl-host-write-test"};
      if (!preset) wanted.insert("state");
      EXPECT_EQ(names, wanted);
      if (fs::is_regular_file(fs::symlink_status(at))) {
        EXPECT_EQ(ReadFileText(at), "mine");
      }
    }
}

}  // namespace
