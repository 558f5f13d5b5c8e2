// The clean-up of what writers killed in the middle of a save left: when a storage
// lists itself for it, and what it never removes, whatever its name and age.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>

#include "platform/storage_file.h"
#include "storage/json_file.h"
#include "storage/preset_provider_directory.h"
#include "storage/set_aside.h"
#include "storage/state_storage.h"
#include "storage/temporary_name.h"
#include "support/fake_clock.h"
#include "support/fake_preset_manager.h"
#include "support/fake_wall_clock.h"
#include "support/faulty_storage_files.h"
#include "support/file_text.h"
#include "support/log_capture.h"
#include "support/settings_owner.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

constexpr std::int64_t kNow = 1'800'000'000;
constexpr std::uint64_t kNowMicros = static_cast<std::uint64_t>(kNow) * 1'000'000u;
constexpr std::int64_t kSecondNs = 1'000'000'000;

// A temporary name of "state.json" two hours old, as a killed writer leaves it.
std::string Old(const char* token) {
  return "state.json." + std::to_string(kNow - 2 * kStaleTemporarySeconds) + "-" + token + ".tmp";
}

JsonDocument EmptySettings() {
  JsonDocument document;
  document.Parse("{\"settings\":{}}");
  return document;
}

void Put(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

// The first save of a storage cleans up; after it, only a save an hour later on the
// steady clock lists the storage again, whatever the wall clock does meanwhile. The
// killed writer's file planted in between goes with that save.
TEST(StaleCleanup, AStorageCleansUpAtItsFirstSaveThenOnceAnHourOfTheSteadyClock) {
  FakeSteadyClock steady;
  FakeWallClock wall(kNowMicros);
  FakePresetManager host;
  SettingsOwner owner;
  CStateStorage storage(&owner, false);
  storage.SetProvider(host.MakeProvider(""));
  const auto leave = [&host](const char* token) {
    const std::u16string name = fs::path(Old(token)).u16string();
    host.files[name] = "LEFT";
    host.listed.push_back(name);
    return name;
  };
  bool rtp = false;
  const auto save_a_change = [&] {
    owner.SetRtp(rtp = !rtp);
    return storage.SaveSettingsState();
  };
  const auto listings = [&host] { return std::count(host.calls.begin(), host.calls.end(), "list"); };

  const std::u16string first = leave("0000000000000001");
  ASSERT_TRUE(save_a_change());
  EXPECT_EQ(listings(), 1);
  EXPECT_EQ(host.File(first), "<none>");

  const std::u16string second = leave("0000000000000002");
  steady.Advance((kStaleTemporarySeconds - 1) * kSecondNs);
  for (const std::int64_t jump_days : {0, 30, -30}) {
    SCOPED_TRACE(jump_days);
    wall.Set(static_cast<std::uint64_t>(kNow + jump_days * 86400) * 1'000'000u);
    ASSERT_TRUE(save_a_change());
  }
  EXPECT_EQ(listings(), 1);
  EXPECT_EQ(host.File(second), "LEFT");

  steady.Advance(kSecondNs);  // an hour since the first save, the wall clock 30 days back
  ASSERT_TRUE(save_a_change());
  EXPECT_EQ(listings(), 2);
  EXPECT_EQ(host.File(second), "<none>");
  ASSERT_TRUE(save_a_change());
  EXPECT_EQ(listings(), 2);

  // Another storage is cleaned up at its own first save.
  storage.SetProvider(host.MakeProvider(""));
  ASSERT_TRUE(save_a_change());
  EXPECT_EQ(listings(), 3);
}

// A temporary-looking file that the state file's name or a set-aside name leads to is
// the user's: the clean-up keeps it, and every link on the way, and removes the file
// nothing leads to beside it.
TEST(StaleCleanup, WhatTheStateFileOrASetAsideLeadsToIsNeverRemoved) {
  const std::string user = Old("0123456789abcdef");
  const std::string link = Old("1111111111111111");  // a link named like a temporary file
  const std::string left = Old("fedcba9876543210");  // what a killed writer left
  using Setup = std::function<void(const fs::path& base, FaultyStorageFiles& files)>;
  const Setup regular_state = [](const fs::path& base, FaultyStorageFiles&) {
    Put(base / "state.json", "STATE");
  };
  const struct {
    const char* name;
    Setup setup;
    bool kept;
  } rows[] = {
#ifndef _WIN32
      {"absolute link",
       [&](const fs::path& base, FaultyStorageFiles&) {
         fs::create_symlink(base / user, base / "state.json");
       },
       true},
      {"relative link",
       [&](const fs::path& base, FaultyStorageFiles&) { fs::create_symlink(user, base / "state.json"); },
       true},
      {"relative link by way of the parent folder",
       [&](const fs::path& base, FaultyStorageFiles&) {
         fs::create_symlink(fs::path("..") / base.filename() / user, base / "state.json");
       },
       true},
      {"link out of the folder and back",
       [&](const fs::path& base, FaultyStorageFiles&) {
         fs::create_symlink(base / user, base.parent_path() / "outside");
         fs::create_symlink(base.parent_path() / "outside", base / "state.json");
       },
       true},
      {"chain through a temporary-looking link",
       [&](const fs::path& base, FaultyStorageFiles&) {
         fs::create_symlink(user, base / link);
         fs::create_symlink(link, base / "state.json");
       },
       true},
      {"set-aside link",
       [&](const fs::path& base, FaultyStorageFiles& files) {
         regular_state(base, files);
         fs::create_symlink(user, base / SetAsideName("state.json", 4));
       },
       true},
      {"link elsewhere",
       [&](const fs::path& base, FaultyStorageFiles&) {
         Put(base.parent_path() / "elsewhere.json", "STATE");
         fs::create_symlink(base.parent_path() / "elsewhere.json", base / "state.json");
       },
       false},
#endif
      // A file system that follows a link without saying so (wine shows a POSIX symbolic
      // link so) shows the file it leads to at the state file's name.
      {"link followed without saying so",
       [&](const fs::path& base, FaultyStorageFiles& files) {
         regular_state(base, files);
         files.seen_as[base / "state.json"] = base / user;
       },
       true},
      {"nothing leads to it", regular_state, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir dir;
    const fs::path base = dir.path() / "store";
    fs::create_directory(base);
    FakeWallClock wall(kNowMicros);
    FaultyStorageFiles files;
    Put(base / user, "USER");
    Put(base / left, "LEFT");
    row.setup(base, files);
    const bool link_made = fs::is_symlink(fs::symlink_status(base / link));
    CPreset_Provider_Directory provider(files);
    ASSERT_TRUE(OpenStateDirectory(provider, base));
    ASSERT_TRUE(SaveJSONFile(provider, EmptySettings(), "state.json"));
    EXPECT_EQ(ReadFileText(base / user), row.kept ? "USER" : "<none>");
    EXPECT_EQ(ReadFileText(base / left), "<none>");
    EXPECT_EQ(fs::is_symlink(fs::symlink_status(base / link)), link_made);
    EXPECT_EQ(ReadFileText(base / "state.json"), "{\n    \"settings\": {}\n}");
  }
}

// The host's preset manager shows no links and may read through them: an old temporary
// entry whose bytes are those of the state file or of a set-aside stays, and so does
// one whose bytes cannot be compared; one with other bytes goes.
TEST(StaleCleanup, WithoutLinksInSightTheBytesDecide) {
  const std::u16string user = fs::path(Old("0123456789abcdef")).u16string();
  const std::u16string left = fs::path(Old("fedcba9876543210")).u16string();
  const struct {
    const char* name;
    std::map<std::u16string, std::string> files;
    bool refuse_reads;
    bool user_kept;
    bool left_kept;
  } rows[] = {
      {"the state file's bytes", {{u"state.json", "USER"}}, false, true, false},
      {"a set-aside's bytes",
       {{u"state.json", "STATE"}, {SetAsideName("state.json", 2).u16string(), "USER"}}, false, true,
       false},
      {"no reads", {{u"state.json", "USER"}}, true, true, true},
      {"other bytes", {{u"state.json", "STATE"}}, false, false, false},
      {"no state file", {}, false, false, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    FakeWallClock wall(kNowMicros);
    FakePresetManager host;
    host.files = row.files;
    host.files[user] = "USER";
    host.files[left] = "LEFT";
    host.listed = {user, left};
    host.refuse_reads = row.refuse_reads;
    auto provider = host.MakeProvider("");
    ASSERT_TRUE(SaveJSONFile(*provider, EmptySettings(), "state.json"));
    EXPECT_EQ(host.File(user), row.user_kept ? "USER" : "<none>");
    EXPECT_EQ(host.File(left), row.left_kept ? "LEFT" : "<none>");
  }
}

// A look that fails on the way tells nothing of where it leads: every old temporary
// file stays, and the next clean-up that can follow the way removes what nothing
// leads to.
TEST(StaleCleanup, WhereAWayCannotBeFollowedEveryOldTemporaryFileStaysUntilTheNextCleanUp) {
  TempDir dir;
  FakeWallClock wall(kNowMicros);
  FaultyStorageFiles files;
  const std::string left = Old("fedcba9876543210");
  Put(dir.path() / "state.json", "STATE");
  Put(dir.path() / left, "LEFT");
  CPreset_Provider_Directory provider(files);
  ASSERT_TRUE(OpenStateDirectory(provider, dir.path()));
  files.fail = FaultyStorageFiles::Step::Look;
  files.fail_at = dir.path() / "state.json";
  LogCapture log(LL_INFO);
  ASSERT_TRUE(SaveJSONFile(provider, EmptySettings(), "state.json"));
  EXPECT_EQ(ReadFileText(dir.path() / left), "LEFT");
  EXPECT_EQ(log.Texts(), std::vector<std::string>{"Not removing old temporary files now: where "
                                                  "state.json leads cannot be told (" +
                                                  platform::ErrorCodeText(EIO) + ")"});
  files.fail = FaultyStorageFiles::Step::None;
  ASSERT_TRUE(SaveJSONFile(provider, EmptySettings(), "state.json"));
  EXPECT_EQ(ReadFileText(dir.path() / left), "<none>");
}

// A damaged file is kept aside before the clean-up lists or removes anything, and the
// clean-up comes before the rename that replaces the file.
TEST(StaleCleanup, TheDamagedFileIsKeptAsideBeforeTheCleanUp) {
  FakeWallClock wall(kNowMicros);
  FakePresetManager host;
  const std::u16string left = fs::path(Old("fedcba9876543210")).u16string();
  host.files[u"state.json"] = "{\"settings\":";
  host.files[left] = "LEFT";
  host.listed = {left};
  auto provider = host.MakeProvider("");
  ASSERT_TRUE(SaveJSONFile(*provider, EmptySettings(), "state.json",
                           [&] { return SetAsideUnreadable(*provider, "state.json"); }));
  EXPECT_EQ(host.File(u"state.json.unreadable"), "{\"settings\":");
  EXPECT_EQ(host.File(left), "<none>");
  const auto at = [&host](const std::string& start) {
    return std::find_if(host.calls.begin(), host.calls.end(),
                        [&](const std::string& call) { return call.rfind(start, 0) == 0; }) -
           host.calls.begin();
  };
  EXPECT_LT(at("write state.json.unreadable "), at("list"));
  EXPECT_LT(at("list"), at("remove " + Utf16ToUtf8Text(left)));
  EXPECT_LT(at("remove " + Utf16ToUtf8Text(left)), at("rename "));
}

}  // namespace
