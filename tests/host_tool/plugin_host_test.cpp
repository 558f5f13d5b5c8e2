// The stand-in host's refusal of what is no plug-in library, one clear line each.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "plugin_host.h"
#include "support/temp_dir.h"
#include "preset_directory.h"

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

}  // namespace
