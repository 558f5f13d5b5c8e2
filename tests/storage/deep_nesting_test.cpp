// State files nested deeper than a walk over a document may go: unreadable files, kept
// as they are, without a crash, on a thread with no more stack than a host's thread may
// have. The state storage reads them when the host loads the state (LoadState) and on
// the thread that delivers file events, from a directory or the host's preset manager.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "host/mpx_processing.h"
#include "host/plugin_parameters.h"
#include "storage/preset_provider_directory.h"
#include "support/fake_preset_manager.h"
#include "support/file_text.h"
#include "support/instant_json_load.h"
#include "support/log_capture.h"
#include "support/small_stack.h"
#include "support/temp_dir.h"

namespace {

// A state file `levels` deep: its object, then a "settings" array nested to the rest.
std::string SettingsNested(int levels) {
  return "{\"settings\":" + std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}";
}

const std::string kTooDeep =
    "Loading state.json: failed to read file (JSON Parsing error 16:Nesting deeper than 256 "
    "levels. @offset=";
const std::string kKept = "Loading state.json: the file is kept as it is until the settings change";

enum class Storage { kDirectory, kPresetManager };

class DeepStateTest : public ::testing::TestWithParam<Storage> {
 protected:
  ~DeepStateTest() override { processing.reset(); }

  void Create() {
    std::shared_ptr<CPreset_Provider> provider;
    if (GetParam() == Storage::kDirectory) {
      auto directory = std::make_shared<CPreset_Provider_Directory>();
      ASSERT_TRUE(OpenStateDirectory(*directory, dir.path()));
      provider = directory;
    } else {
      provider = host.MakeProvider("");
    }
    processing = std::make_unique<CMpxProcessing>(false, parameters, 256);
    processing->SetStorageProvider(provider);
  }
  void Put(const std::string& text) {
    if (GetParam() == Storage::kDirectory)
      std::ofstream(dir.path() / "state.json", std::ios::binary) << text;
    else
      host.files[u"state.json"] = text;
  }
  std::string State() {
    return GetParam() == Storage::kDirectory ? ReadFileText(dir.path() / "state.json")
                                             : host.File(u"state.json");
  }

  InstantJsonLoad instant_load;
  TempDir dir;
  FakePresetManager host;
  CPluginParameters parameters;
  std::unique_ptr<CMpxProcessing> processing;
};

TEST_P(DeepStateTest, PastTheCapIsAnUnreadableFileKeptAsItIs) {
  const struct {
    const char* name;
    std::string text;
    bool readable;
  } cases[] = {
      // At the cap the file is read; its settings are no object and are refused.
      {"at the cap", SettingsNested(256), true},
      {"one past the cap", SettingsNested(257), false},
      {"200,000 opening brackets", std::string(200'000, '['), false},
      {"settings 100,000 levels deep", SettingsNested(100'000), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Create();
    Put(c.text);
    LogCapture log(LL_WARN);
    RunOnSmallStack(kOneMiB, [&] {
      EXPECT_EQ(processing->RestoreState(), c.readable);
      EXPECT_TRUE(processing->StoreState());
    });
    if (c.readable) {
      EXPECT_FALSE(log.Contains("failed to read file"));
      EXPECT_TRUE(log.Contains("LoadState: failed to reload settings:"));
    } else {
      EXPECT_EQ(log.CountContaining(kTooDeep), 1u);  // final at once: never retried
      EXPECT_TRUE(log.Contains(kKept));
      EXPECT_EQ(State(), c.text);
    }
    processing.reset();
  }
}

TEST_P(DeepStateTest, AFileReplacedByATooDeepOneUnderARunningInstance) {
  Create();
  Put(processing->StateStorage().GetSettingsJSONText());
  ASSERT_TRUE(processing->RestoreState());
  const std::string deep = SettingsNested(100'000);
  Put(deep);
  LogCapture log(LL_WARN);
  RunOnSmallStack(kOneMiB, [&] {
    processing->OnStorageFileEvent(2, "state.json");
    EXPECT_TRUE(processing->StoreState());
  });
  EXPECT_TRUE(log.Contains(kTooDeep));
  EXPECT_TRUE(log.Contains("State update from storage failed"));
  EXPECT_EQ(State(), deep);
}

INSTANTIATE_TEST_SUITE_P(Storages, DeepStateTest,
                         ::testing::Values(Storage::kDirectory, Storage::kPresetManager),
                         [](const ::testing::TestParamInfo<Storage>& info) {
                           return info.param == Storage::kDirectory ? "Directory" : "PresetManager";
                         });

}  // namespace
