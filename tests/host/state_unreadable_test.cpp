// An unreadable state file is the user's: it survives loads and saves until the
// settings really change, and is then kept aside before anything replaces it.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <functional>
#include <iterator>

#include "platform/storage_file.h"
#include "preset_directory.h"  // the stand-in host's preset manager (tools/host)
#include "state_fixture.h"
#include "storage/preset_provider_custom.h"
#include "storage/preset_provider_directory.h"
#include "storage/set_aside.h"
#include "storage/storage_name.h"
#include "storage/temporary_name.h"
#include "support/faulty_storage_files.h"
#include "support/file_text.h"
#include "support/hang_guard.h"
#include "support/log_capture.h"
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
    EXPECT_TRUE(TemporaryFiles(dir.path()).empty());
  }
  files.fail = FaultyStorageFiles::Step::None;
  EXPECT_TRUE(processing->StoreState());
  EXPECT_EQ(State(), StateTextWithRtp(true));
}

// Whatever sits at a set-aside name, the save goes through without waiting and the
// damaged text ends in a regular file of the folder under a set-aside name. Only a
// second name of the damaged file itself, or a regular file with its bytes, keeps it
// already. A link keeps nothing, even one to the state file (it follows the name to
// the new file) or to a file with the same bytes outside the folder; nor does a FIFO
// or a directory. Each is left as it is, and the first free name takes the text.
TEST_F(UnreadableStateTest, WhatSitsAtASetAsideNameNeverCostsTheDamagedTextNorHangsTheSave) {
  using Occupy =
      std::function<void(const fs::path& at, const fs::path& base, const std::string& damaged)>;
  const Occupy same_bytes = [](const fs::path& at, const fs::path&, const std::string& damaged) {
    std::ofstream(at, std::ios::binary) << damaged;
  };
  const struct {
    const char* name;
    int at;  // the set-aside name it sits at
    Occupy occupy;
    int kept_at;       // the set-aside name that holds the damaged text afterwards
    const char* what;  // the kind the WARN line names; null: no such line
  } cases[] = {
#ifndef _WIN32
      {"link to the state file", 0,
       [](const fs::path& at, const fs::path&, const std::string&) {
         fs::create_symlink("state.json", at);
       },
       1, "a link"},
      {"absolute link to the state file", 0,
       [](const fs::path& at, const fs::path& base, const std::string&) {
         fs::create_symlink(base / "state.json", at);
       },
       1, "a link"},
      {"link to the state file at .3", 3,
       [](const fs::path& at, const fs::path&, const std::string&) {
         fs::create_symlink("state.json", at);
       },
       0, "a link"},
      {"link to an outside file with the same bytes", 0,
       [&](const fs::path& at, const fs::path& base, const std::string& damaged) {
         same_bytes(base.parent_path() / "outside.json", base, damaged);
         fs::create_symlink(base.parent_path() / "outside.json", at);
       },
       1, "a link"},
      {"FIFO", 0,
       [](const fs::path& at, const fs::path&, const std::string&) { ASSERT_TRUE(MakeFifo(at)); },
       1, "a FIFO, socket or device"},
      {"link to a FIFO", 0,
       [](const fs::path& at, const fs::path& base, const std::string&) {
         ASSERT_TRUE(MakeFifo(base.parent_path() / "fifo"));
         fs::create_symlink(base.parent_path() / "fifo", at);
       },
       1, "a link"},
#endif
      {"directory", 0,
       [](const fs::path& at, const fs::path&, const std::string&) { fs::create_directory(at); }, 1,
       "a directory"},
      {"second name of the damaged file", 0,
       [](const fs::path& at, const fs::path& base, const std::string&) {
         fs::create_hard_link(base / "state.json", at);
       },
       0, nullptr},
      {"copy with the same bytes", 4, same_bytes, 4, nullptr},
      // A file system that follows a link without saying so shows the state file at the
      // name (wine shows a POSIX symbolic link so): one file with one name.
      {"link followed without saying so", 0,
       [this](const fs::path& at, const fs::path& base, const std::string&) {
         std::ofstream(at, std::ios::binary) << "the link itself";
         files.seen_as[at] = base / "state.json";
       },
       1, nullptr},
  };
  const std::string damaged = "{\"settings\": {\"quality\": ";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir case_dir;
    fs::create_directory(case_dir.path() / "store");
    files.seen_as.clear();
    CreateOnDirectory(case_dir.path() / "store");
    Put(damaged);
    const fs::path at = base / SetAsideName("state.json", c.at);
    c.occupy(at, base, damaged);
    const fs::file_type occupant = fs::symlink_status(at).type();
    EXPECT_FALSE(processing->RestoreState());
    SetRtp(true);
    LogCapture log(LL_WARN);
    bool saved = false;
    const auto release = [&] { ReleaseFifoOpeners(at); };
    EXPECT_TRUE(FinishesWithin(kHangDeadline, [&] { saved = processing->StoreState(); }, release))
        << "the save hung";
    EXPECT_TRUE(saved);
    EXPECT_EQ(State(), StateTextWithRtp(true));
    // Read only a regular file: a FIFO would block the test itself.
    const fs::path kept = base / SetAsideName("state.json", c.kept_at);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(kept)));
    if (fs::is_regular_file(fs::symlink_status(kept))) {
      EXPECT_EQ(ReadFileText(kept), damaged);
    }
    EXPECT_FALSE(fs::exists(fs::symlink_status(base / SetAsideName("state.json", c.kept_at + 1))));
    EXPECT_EQ(fs::symlink_status(at).type(), occupant);  // left as it was
    if (c.what) {
      EXPECT_TRUE(log.Contains("Not reading " + PathToUtf8(at) + ": it is " + c.what +
                               ", not a regular file"));
    } else {
      EXPECT_FALSE(log.Contains("Not reading "));
    }
    if (c.kept_at != c.at) {
      EXPECT_TRUE(log.Contains("Keeping state.json as " +
                               PathToUtf8(SetAsideName("state.json", c.kept_at)) +
                               " before it is replaced"));
    }
    EXPECT_EQ(log.Count(LL_ERROR), 0u);
    processing.reset();
  }
}

// What sits at the state file's name, through a symbolic link or not, reached four
// ways: a state folder with hard links, one without (the file layer's link fails with
// EPERM, as a file system without them answers), one without symbolic links either, and
// the stand-in host's preset directory (the host's preset manager: no links at all, and
// no reasons).
//
// A link is read through: a link to a good file brings its settings. The first change
// replaces the link by a regular file and never touches what the link leads to, also
// when that is a file of the folder itself named like a temporary file that a killed
// save left two hours ago, which the save's clean-up would otherwise remove. What
// cannot be read is kept aside before the change replaces it: a damaged text by a second
// name or a copy read through the link; what holds no text, as a link that leads to the
// same place where one can be made. A FIFO is never waited on, through a link or not,
// and no refusal is retried. No row loses the change.
TEST_F(UnreadableStateTest, WhatSitsAtTheStateFileNameIsReadThroughALinkAndNeverCostsAChange) {
  enum Store { kHardLinks, kNoHardLinks, kNoLinks, kPresetDirectory, kStores };
  // What the link leads to, or what sits at the name itself.
  enum class Content { kValid, kDamaged, kFifo, kNothing };
  // What the first set-aside name holds after the first change.
  enum class Aside { kNothing, kText, kLink, kFifo };
  // Where the link leads: a file outside the folder, or one in it named like an old
  // temporary file.
  enum class Target { kElsewhere, kOldTemporary };
  const struct {
    const char* name;
    bool link;
    Target target;
    Content content;
    const char* what;  // the directory provider's WARN on what sits there; null: none
    bool retried;      // the load waits and reads again (a cut-off text)
    std::array<Aside, kStores> aside;
  } rows[] = {
#ifndef _WIN32
      {"link to a valid file", true, Target::kElsewhere, Content::kValid, nullptr, false,
       {Aside::kNothing, Aside::kNothing, Aside::kNothing, Aside::kNothing}},
      {"link to a damaged file", true, Target::kElsewhere, Content::kDamaged, nullptr, true,
       {Aside::kLink, Aside::kText, Aside::kText, Aside::kText}},
      {"link to a valid old temporary-looking file", true, Target::kOldTemporary, Content::kValid,
       nullptr, false, {Aside::kNothing, Aside::kNothing, Aside::kNothing, Aside::kNothing}},
      {"link to a damaged old temporary-looking file", true, Target::kOldTemporary,
       Content::kDamaged, nullptr, true, {Aside::kLink, Aside::kText, Aside::kText, Aside::kText}},
      {"link to a FIFO", true, Target::kElsewhere, Content::kFifo,
       "a link to a FIFO, socket or device, not a regular file", false,
       {Aside::kLink, Aside::kLink, Aside::kNothing, Aside::kLink}},
      {"link to nothing", true, Target::kElsewhere, Content::kNothing,
       "a link to a file that does not exist", false,
       {Aside::kLink, Aside::kLink, Aside::kNothing, Aside::kLink}},
      {"FIFO", false, Target::kElsewhere, Content::kFifo,
       "a FIFO, socket or device, not a regular file", false,
       {Aside::kFifo, Aside::kNothing, Aside::kNothing, Aside::kFifo}},
#endif
      {"damaged file", false, Target::kElsewhere, Content::kDamaged, nullptr, true,
       {Aside::kText, Aside::kText, Aside::kText, Aside::kText}},
  };
  const std::string damaged = "{\"settings\": {\"quality\": ";
  for (const auto& row : rows) {
    for (const Store store : {kHardLinks, kNoHardLinks, kNoLinks, kPresetDirectory}) {
      const char* const stores[] = {"hard links", "no hard links", "no links", "preset directory"};
      SCOPED_TRACE(std::string(row.name) + ", " + stores[store]);
      TempDir case_dir;
      base = case_dir.path() / "store";
      fs::create_directory(base);
      const fs::path at = base / "state.json";
      const fs::path target =
          row.target == Target::kElsewhere
              ? case_dir.path() / "elsewhere.json"
              : base / ("state.json." +
                        std::to_string(TemporaryNameClock() - 2 * kStaleTemporarySeconds) +
                        "-0123456789abcdef.tmp");
      const fs::path occupant = row.link ? target : at;
      files = FaultyStorageFiles();
      if (store == kNoHardLinks || store == kNoLinks) {
        files.fail = FaultyStorageFiles::Step::Link;
        files.error = EPERM;
      }
      if (store == kNoLinks) files.symlink_error = EPERM;
      std::unique_ptr<PresetDirectory> presets;
      if (store == kPresetDirectory) {
        presets = std::make_unique<PresetDirectory>(Utf8FromPath(base));
        Create(std::make_shared<CPreset_Provider_Custom>(
            presets->Base().c_str(), &PresetDirectory::Read, &PresetDirectory::FreeText,
            &PresetDirectory::Write, &PresetDirectory::Exists, &PresetDirectory::List,
            &PresetDirectory::FreeList, &PresetDirectory::Remove, &PresetDirectory::Rename, 0,
            presets.get()));
      } else {
        CreateOnDirectory(base);
      }
      const std::string valid = StateTextWithRtp(true);
      switch (row.content) {
        case Content::kValid: std::ofstream(occupant, std::ios::binary) << valid; break;
        case Content::kDamaged: std::ofstream(occupant, std::ios::binary) << damaged; break;
#ifndef _WIN32
        case Content::kFifo: ASSERT_TRUE(MakeFifo(occupant)); break;
#endif
        default: break;
      }
      if (row.link) fs::create_symlink(target, at);
      const auto release = [&] { ReleaseFifoOpeners(occupant); };

      const bool valid_file = row.content == Content::kValid;
      {
        LogCapture log(LL_INFO);
        bool loaded = !valid_file;
        EXPECT_TRUE(FinishesWithin(kHangDeadline, [&] { loaded = processing->RestoreState(); }, release))
            << "the load hung";
        EXPECT_EQ(loaded, valid_file);
        EXPECT_EQ(Rtp(), valid_file);  // the settings of the file the link leads to
        if (row.what && store != kPresetDirectory) {
          EXPECT_EQ(log.CountContaining("Not reading " + PathToUtf8(at) + ": it is " + row.what), 1u);
        } else {
          EXPECT_FALSE(log.Contains("Not reading "));
        }
        EXPECT_EQ(log.Contains(", retrying in "), row.retried);
        // Nothing is written over what may be the user's: it stays until a change.
        EXPECT_FALSE(log.Contains("Initializing default state"));
        EXPECT_EQ(fs::symlink_status(at).type(), row.link ? fs::file_type::symlink
                                                           : fs::symlink_status(occupant).type());
      }

      SetRtp(!valid_file);
      LogCapture log(LL_WARN);
      bool saved = false;
      EXPECT_TRUE(FinishesWithin(kHangDeadline, [&] { saved = processing->StoreState(); }, release))
          << "the save hung";
      EXPECT_TRUE(saved);
      EXPECT_EQ(log.Count(LL_ERROR), 0u);
      // A regular file of its own took the name, with the change.
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(at)));
      if (fs::is_regular_file(fs::symlink_status(at))) {
        EXPECT_EQ(ReadFileText(at), StateTextWithRtp(!valid_file));
      }
      // What a link led to is as it was.
      if (row.link) {
        switch (row.content) {
          case Content::kValid: EXPECT_EQ(ReadFileText(target), valid); break;
          case Content::kDamaged: EXPECT_EQ(ReadFileText(target), damaged); break;
          case Content::kFifo: EXPECT_EQ(fs::symlink_status(target).type(), fs::file_type::fifo); break;
          case Content::kNothing: EXPECT_FALSE(fs::exists(fs::symlink_status(target))); break;
        }
      }
      const fs::path aside = base / "state.json.unreadable";
      switch (row.aside[store]) {
        case Aside::kNothing:
          EXPECT_FALSE(fs::exists(fs::symlink_status(aside)));
          break;
        case Aside::kText:
          EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(aside)));
          EXPECT_EQ(ReadFileText(aside), damaged);
          break;
        case Aside::kLink:
          EXPECT_TRUE(fs::is_symlink(fs::symlink_status(aside)));
          if (fs::is_symlink(fs::symlink_status(aside))) {
            EXPECT_EQ(fs::read_symlink(aside), target);
          }
          break;
        case Aside::kFifo:
          EXPECT_EQ(fs::symlink_status(aside).type(), fs::file_type::fifo);
          break;
      }
      EXPECT_FALSE(fs::exists(fs::symlink_status(base / "state.json.unreadable.1")));
      processing.reset();
    }
  }
}

}  // namespace
