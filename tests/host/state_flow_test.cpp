// The state file's flows through the host object: load, save, read-only, names and
// the debug lines.
#include <gtest/gtest.h>

#include "platform/storage_file.h"
#include "state_fixture.h"
#include "storage/preset_provider_memory.h"
#include "support/fake_preset_manager.h"
#include "storage/storage_name.h"
#include "support/log_capture.h"
#include "support/standin_library.h"

namespace {

using Lines = std::vector<std::string>;

// The reason comes from ErrorCodeText, so the expected line follows the platform's own wording for
// ENOENT.
const std::string kNoFile =
    "Loading state.json: failed to read file (" + platform::ErrorCodeText(ENOENT) + ")";

TEST_F(StateTest, NoFileWritesTheCurrentSettingsAndGivesFalse) {
  FakePresetManager host;
  Create(host.MakeProvider(""));
  LogCapture log;
  // False means that no settings were loaded, although the default file is written by this same
  // call.
  EXPECT_FALSE(processing->RestoreState());
  EXPECT_EQ(log.Texts(), (Lines{kNoFile, "Initializing default state",
                                "Settings changes detected: saving"}));
  EXPECT_EQ(host.File(u"state.json"), StateTextWithRtp(false));
  EXPECT_EQ(host.calls.front(), "read state.json");
}

TEST_F(StateTest, AFileWithTheCurrentSettingsIsTakenAndNotWrittenAgain) {
  FakePresetManager host;
  Create(host.MakeProvider(""));
  host.files[u"state.json"] = StateTextWithRtp(true);
  LogCapture log;
  EXPECT_TRUE(processing->RestoreState());
  EXPECT_TRUE(Rtp());
  EXPECT_TRUE(log.Texts().empty());
  // Forgets the calls of the load, so the check below sees the save alone: with unchanged settings
  // it must not reach the host at all.
  host.calls.clear();
  EXPECT_TRUE(processing->StoreState());
  EXPECT_TRUE(host.calls.empty());
}

TEST_F(StateTest, APresetThatIsNoObjectIsReportedAndTheSettingsStillApply) {
  FakePresetManager host;
  Create(host.MakeProvider(""));
  std::string text = StateTextWithRtp(true);
  // The last '}' closes the root object, so the text ends in `,"preset": 5}` and stays valid JSON
  // with one member of the wrong type.
  text.insert(text.rfind('}'), ",\"preset\": 5");
  host.files[u"state.json"] = text;
  LogCapture log;
  EXPECT_TRUE(processing->RestoreState());
  EXPECT_TRUE(Rtp());
  EXPECT_EQ(log.Texts(), (Lines{"LoadState: failed to reload preset : JSON is not an object but Number (5)"}));
  // The next save writes the file once, without the preset.
  EXPECT_TRUE(processing->StoreState());
  // The settings equal the loaded ones, yet the file is written, because its text differs from
  // what the storage would write.
  EXPECT_EQ(host.File(u"state.json"), StateTextWithRtp(true));
}

TEST_F(StateTest, BadSettingsMembersAreSkippedAndTheRestTaken) {
  FakePresetManager host;
  Create(host.MakeProvider(""));
  // Two members are bad, the text given as bitrate and the delay of 999. Each gives one "ignored"
  // line, while rtp beside them is still taken.
  host.files[u"state.json"] =
      R"({"settings":{"quality":{"rtp":true,"bitrate":"nonsense"},"recovery":{"redundancy_delay":999}}})";
  LogCapture log(LL_WARN);
  EXPECT_TRUE(processing->RestoreState());
  EXPECT_TRUE(Rtp());
  EXPECT_EQ(log.CountContaining("LoadState: settings: ignored "), 2u);
}

TEST_F(StateTest, AReadOnlyStorageWritesNothingAndSavesOnceItIsWritable) {
  auto memory = std::make_shared<CPreset_Provider_Memory>();
  memory->SetReadOnly(true);
  Create(memory);
  SetRtp(true);
  LogCapture log;
  // A save refused by a read-only storage still gives true, and the second one adds no further log
  // line.
  EXPECT_TRUE(processing->StoreState());
  EXPECT_TRUE(processing->StoreState());
  EXPECT_EQ(log.Texts(), (Lines{"Settings changes detected (but state is read-only)"}));
  EXPECT_FALSE(memory->Exists("state.json"));
  // The refused write was not taken for done.
  memory->SetReadOnly(false);
  // The settings are the same as at the refused saves, so this writes only if those did not mark
  // them as saved.
  EXPECT_TRUE(processing->StoreState());
  EXPECT_TRUE(memory->Exists("state.json"));
}

TEST_F(StateTest, StateRoKeepsTheStorageFromBeingWritten) {
  parameters.SetParameter("STATE_RO", "1");
  FakePresetManager host;
  Create(host.MakeProvider(""));
  // There is no file, the case in which a load would otherwise write the defaults, so a missing
  // write shows that the parameter works.
  EXPECT_FALSE(processing->RestoreState());
  // rfind with position 0 matches only at the start, so this tests for the prefix "write".
  for (const std::string& call : host.calls) EXPECT_EQ(call.rfind("write", 0), std::string::npos);
}

TEST_F(StateTest, FailedSaveIsTriedAgainAtTheNextSave) {
  FakePresetManager host;
  Create(host.MakeProvider(""));
  // The file matches the live settings before the load, so the only change left to save is the rtp
  // flag set below.
  host.files[u"state.json"] = StateTextWithRtp(false);
  ASSERT_TRUE(processing->RestoreState());
  SetRtp(true);
  host.drop_writes = true;
  LogCapture log;
  // A dropped write must come back as false with an EIO line, and the old file text must remain.
  EXPECT_FALSE(processing->StoreState());
  EXPECT_EQ(log.Texts(), (Lines{"Settings changes detected: saving",
                                "Failed to save settings state (" + platform::ErrorCodeText(EIO) + ")"}));
  EXPECT_EQ(host.File(u"state.json"), StateTextWithRtp(false));
  host.drop_writes = false;
  // Nothing has changed since the failed save, so this succeeds in writing only if the change
  // still counts as unsaved.
  EXPECT_TRUE(processing->StoreState());
  EXPECT_EQ(host.File(u"state.json"), StateTextWithRtp(true));
}

struct NameCase {
  const char* parameter;
  const char* value;
  const char* path;  // state path, or on-air path for STATE_ONAIR
  Lines lines;
};

TEST(StateNames, HostParametersChooseTheFileNames) {
  // Everything up to the last slash or backslash is dropped, then the suffix is added unless the
  // name already ends in it, with case counting: "sub\x" gives "x.json" and "state.JSON" gives
  // "state.JSON.json". If no file name remains, as with "dir/" or "sub/..", or the name holds a
  // control character, the default is used. An empty value gives the default without a log line.
  const NameCase cases[] = {
      {"STATE_FILENAME", "sub/x", "x.json",
       {"The state storage path has a path in it, ignored", "Using x.json to store preset state"}},
      {"STATE_FILENAME", "state.JSON", "state.JSON.json", {"Using state.JSON.json to store preset state"}},
      {"STATE_FILENAME", "C:\\dir\\mine.json", "mine.json",
       {"The state storage path has a path in it, ignored", "Using mine.json to store preset state"}},
      {"STATE_FILENAME", "sub\\x", "x.json",
       {"The state storage path has a path in it, ignored", "Using x.json to store preset state"}},
      {"STATE_FILENAME", "../evil", "evil.json",
       {"The state storage path has a path in it, ignored", "Using evil.json to store preset state"}},
      {"STATE_FILENAME", "dir/", "state.json",
       {"The state storage path has a path in it, ignored",
        "The state storage path names no file, reverting to default"}},
      {"STATE_FILENAME", "sub/..", "state.json",
       {"The state storage path has a path in it, ignored",
        "The state storage path names no file, reverting to default"}},
      {"STATE_FILENAME", "", "state.json", {}},
      {"STATE_FILENAME", "bell\x07", "state.json",
       {"The state storage path is not a plain file name, reverting to default"}},
      {"STATE_ONAIR", "state", "state.onair", {"Using state.onair to store preset onair"}},
      {"STATE_ONAIR", "state.json", "state.json.onair", {"Using state.json.onair to store preset onair"}},
      {"STATE_ONAIR", "/abs/x", "x.onair",
       {"The onair storage path has a path in it, ignored", "Using x.onair to store preset onair"}},
  };
  LoadedStandinLibrary();
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.value);
    CPluginParameters parameters;
    parameters.SetParameter(c.parameter, c.value);
    // The names are chosen while the instance is built, so capturing has to start before the
    // constructor runs.
    LogCapture log;
    CMpxProcessing processing(false, parameters, 256);
    const CStateStorage& storage = processing.StateStorage();
    // A STATE_ONAIR row checks the on-air path, and the others check the state path.
    EXPECT_EQ(PathToUtf8(std::string(c.parameter) == "STATE_ONAIR" ? storage.OnairPath()
                                                                    : storage.StatePath()),
              c.path);
    Lines lines;
    // Keeps just the lines about the names, so other output of the constructor cannot fail a row.
    for (const std::string& line : log.Texts())
      if (line.find("storage path") != std::string::npos || line.rfind("Using ", 0) == 0)
        lines.push_back(line);
    EXPECT_EQ(lines, c.lines);
  }
}

TEST_F(StateTest, DebugPresetLoadGivenAsZeroSwitchesTheDebugLinesOn) {
  // The value "0" does not switch the lines off. Without the parameter, the same load logs
  // nothing, as AFileWithTheCurrentSettingsIsTakenAndNotWrittenAgain shows.
  parameters.SetParameter("DEBUG_PRESETLOAD", "0");
  FakePresetManager host;
  Create(host.MakeProvider(""));
  host.files[u"state.json"] = StateTextWithRtp(true);
  LogCapture log;
  EXPECT_TRUE(processing->RestoreState());
  EXPECT_EQ(log.Texts(), (Lines{"(DEBUG_PRESETLOAD) Loading state from storage",
                                "(DEBUG_PRESETLOAD) Loaded state file 'state.json'",
                                "(DEBUG_PRESETLOAD) no preset data found in state"}));
}

}  // namespace
