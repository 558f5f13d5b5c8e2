// An unreadable state file is the user's: it survives loads and saves until the
// settings really change, and is then kept aside before anything replaces it.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/storage_file.h"
#include "state_fixture.h"
#include "storage/preset_provider_directory.h"
#include "support/faulty_storage_files.h"
#include "support/log_capture.h"
#include "support/file_text.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

class UnreadableStateTest : public StateTest {
 protected:
  void CreateOnDirectory(const fs::path& directory) {
    base = directory;
    provider = std::make_shared<CPreset_Provider_Directory>(files);
    ASSERT_TRUE(OpenStateDirectory(*provider, base));
    Create(provider);
  }
  void CreateOnDirectory() { CreateOnDirectory(dir.path()); }
  void Put(const std::string& text) { std::ofstream(base / "state.json", std::ios::binary) << text; }
  std::string State() { return ReadFileText(base / "state.json"); }

  TempDir dir;
  FaultyStorageFiles files;
  std::shared_ptr<CPreset_Provider_Directory> provider;
  fs::path base;
};

struct UnreadableCase {
  const char* name;
  const char* text;
  int read_error;
  std::string error_line;  // empty: not checked
};

TEST_F(UnreadableStateTest, SurvivesLoadSaveAndDeleteAndIsKeptAsideOnARealChange) {
  const UnreadableCase cases[] = {
      {"cut off", "{\"settings\": {", 0,
       "Loading state.json: failed to read file (JSON Parsing error 4:Missing a name for object "
       "member. @offset=14 [truncated?])"},
      {"not JSON", "{} {}", 0,
       "Loading state.json: failed to read file (JSON Parsing error 2:The document root must not "
       "be followed by other values. @offset=3)"},
      {"invalid UTF-8", "{\"settings\": {\"x\": \"\xC3\"}}", 0, ""},
      {"no settings", "{\"preset\": {}}", 0, "Loading state.json: no settings"},
      {"refused open", "{}", EACCES, "Loading state.json: failed to read file (" + platform::ErrorCodeText(EACCES) + ")"},
      {"busy", "{}", EBUSY, "Loading state.json: failed to read file (" + platform::ErrorCodeText(EBUSY) + ")"},
  };
  for (const UnreadableCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir case_dir;
    files.read_error = 0;
    CreateOnDirectory(case_dir.path());
    Put(c.text);
    files.read_error = c.read_error;
    LogCapture log(LL_WARN);
    EXPECT_FALSE(processing->RestoreState());
    const Lines lines = log.Texts();
    ASSERT_FALSE(lines.empty());
    if (!c.error_line.empty()) {
      EXPECT_EQ(lines[lines.size() - 2], c.error_line);
    }
    EXPECT_EQ(lines.back(), "Loading state.json: the file is kept as it is until the settings change");
    EXPECT_FALSE(log.Contains("Initializing default state"));
    // Nothing changed: SaveState and DeleteInstance write nothing.
    EXPECT_TRUE(processing->StoreState());
    EXPECT_TRUE(processing->StoreState());
    EXPECT_EQ(State(), c.text);
    // A real change replaces it, and the old text stays beside it.
    SetRtp(true);
    files.read_error = 0;
    EXPECT_TRUE(processing->StoreState());
    EXPECT_EQ(State(), StateTextWithRtp(true));
    EXPECT_EQ(ReadFileText(base / "state.json.unreadable"), c.text);
    processing.reset();
  }
}

// A file that a change event finds damaged stands for the settings last read from it
// or written to it: while the settings equal those, no save writes, however the file
// looked before (a "preset" member the storage never writes back). A change made before
// the damage and not saved yet is in no file, so the next save writes it, keeping the
// damaged file aside first. A second damaged file is kept beside the first.
TEST_F(UnreadableStateTest, AFileDamagedWhileRunningIsKeptWhileTheSettingsAreThoseItHeld) {
  const struct {
    const char* name;
    bool preset;       // the file loaded first also holds a "preset"
    bool unsaved_rtp;  // rtp was switched on and not yet saved when the damage came
  } cases[] = {{"loaded with a preset", true, false}, {"a change not saved yet", false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir case_dir;
    CreateOnDirectory(case_dir.path());
    const std::string settings = StateTextWithRtp(false);
    Put(c.preset ? "{\"preset\": {}," + settings.substr(1) : settings);
    ASSERT_TRUE(processing->RestoreState());
    if (c.unsaved_rtp) SetRtp(true);
    bool rtp = c.unsaved_rtp;
    bool unsaved = c.unsaved_rtp;
    for (int damage = 0; damage < 2; ++damage) {
      SCOPED_TRACE(damage);
      const std::string damaged = "{\"settings\":" + std::string(damage, ' ');
      Put(damaged);
      processing->OnStorageFileEvent(2, "state.json");
      if (!unsaved) {
        EXPECT_TRUE(processing->StoreState());
        EXPECT_TRUE(processing->StoreState());
        EXPECT_EQ(State(), damaged);
        rtp = !rtp;  // a real change
        SetRtp(rtp);
      }
      unsaved = false;
      // The save replaces the file and keeps it under the next free name.
      EXPECT_TRUE(processing->StoreState());
      EXPECT_EQ(State(), StateTextWithRtp(rtp));
      EXPECT_EQ(ReadFileText(base / (damage == 0 ? "state.json.unreadable" : "state.json.unreadable.1")),
                damaged);
    }
    EXPECT_EQ(ReadFileText(base / "state.json.unreadable"), "{\"settings\":");
    processing.reset();
  }
}

TEST_F(UnreadableStateTest, AMissingFileStillGetsTheDefaults) {
  CreateOnDirectory();
  EXPECT_FALSE(processing->RestoreState());
  EXPECT_EQ(State(), StateTextWithRtp(false));
  EXPECT_FALSE(fs::exists(dir.path() / "state.json.unreadable"));
}

TEST_F(UnreadableStateTest, ASaveThatFailsAtAnyStepKeepsTheGoodFile) {
  const FaultyStorageFiles::Step steps[] = {
      FaultyStorageFiles::Step::Open, FaultyStorageFiles::Step::Write, FaultyStorageFiles::Step::Sync,
      FaultyStorageFiles::Step::Close, FaultyStorageFiles::Step::Rename};
  CreateOnDirectory();
  Put(StateTextWithRtp(false));
  ASSERT_TRUE(processing->RestoreState());
  SetRtp(true);
  for (FaultyStorageFiles::Step step : steps) {
    files.fail = step;
    EXPECT_FALSE(processing->StoreState());
    EXPECT_EQ(State(), StateTextWithRtp(false));
    EXPECT_FALSE(fs::exists(dir.path() / "state.json.tmp"));
  }
  files.fail = FaultyStorageFiles::Step::None;
  EXPECT_TRUE(processing->StoreState());
  EXPECT_EQ(State(), StateTextWithRtp(true));
}

}  // namespace
