// A save that fails at any single step keeps the previous file intact and leaves no
// temporary file behind.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>

#ifdef _WIN32
#include <windows.h>
#endif

#include "platform/storage_file.h"
#include "storage/json_file.h"
#include "storage/preset_provider_directory.h"
#include "storage/set_aside.h"
#include "storage/state_storage.h"
#include "storage/storage_name.h"
#include "support/fake_preset_manager.h"
#include "support/faulty_storage_files.h"
#include "support/file_text.h"
#include "support/instant_json_load.h"
#include "support/log_capture.h"
#include "support/settings_owner.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// A document whose text takes several writes of the stream's buffer.
JsonDocument LargeDocument() {
  JsonDocument document;
  document.SetObject();
  JsonValue list(rapidjson::kArrayType);
  for (int i = 0; i < 60; ++i) list.PushBack(JsonValue("a destination host name"), document.GetAllocator());
  document.AddMember("dests", list, document.GetAllocator());
  return document;
}

// {"settings":{}}: what the saves over a damaged file write.
JsonDocument EmptySettings() {
  JsonDocument document;
  document.Parse("{\"settings\":{}}");
  return document;
}

// A save over a damaged "state.json", keeping it aside first as the state storage does.
bool SaveOverDamaged(CPreset_Provider& provider, const JsonDocument& document) {
  return SaveJSONFile(provider, document, "state.json",
                      [&provider] { return SetAsideUnreadable(provider, "state.json"); });
}

struct DirectoryFault {
  const char* name;
  FaultyStorageFiles::Step step;
  bool last_write;  // with Step::Write: the write of the final flush
};

TEST(SaveFaults, DirectoryKeepsTheGoodFileWhateverStepFails) {
  const DirectoryFault faults[] = {
      {"open", FaultyStorageFiles::Step::Open, false},
      {"write", FaultyStorageFiles::Step::Write, false},
      {"flush", FaultyStorageFiles::Step::Write, true},
      {"sync", FaultyStorageFiles::Step::Sync, false},
      {"close", FaultyStorageFiles::Step::Close, false},
      {"rename", FaultyStorageFiles::Step::Rename, false},
      // A name that cannot be looked at may hold a file left by an earlier save.
      {"look", FaultyStorageFiles::Step::Look, false},
  };
  const JsonDocument document = LargeDocument();
  for (const DirectoryFault& fault : faults) {
    SCOPED_TRACE(fault.name);
    TempDir dir;
    std::ofstream(dir.path() / "state.json", std::ios::binary) << "GOOD";
    FaultyStorageFiles files;
    CPreset_Provider_Directory provider(files);
    ASSERT_TRUE(OpenStateDirectory(provider, dir.path()));
    files.fail = fault.step;
    files.error = ENOSPC;
    if (fault.last_write) files.fail_write = 3;  // 2 full buffers, then the flush
    EXPECT_FALSE(SaveJSONFile(provider, document, "state.json"));
    EXPECT_EQ(provider.LastErrorCode(), ENOSPC);
    EXPECT_EQ(ReadFileText(dir.path() / "state.json"), "GOOD");
    EXPECT_TRUE(TemporaryFiles(dir.path()).empty());
    if (fault.step == FaultyStorageFiles::Step::Write) {
      EXPECT_EQ(files.writes, files.fail_write);
    }
  }
}

TEST(SaveFaults, DirectorySyncsTheFileBeforeAndTheDirectoryAfterTheRename) {
  TempDir dir;
  FaultyStorageFiles files;
  CPreset_Provider_Directory provider(files);
  ASSERT_TRUE(OpenStateDirectory(provider, dir.path()));
  ASSERT_TRUE(SaveJSONFile(provider, LargeDocument(), "state.json"));
  EXPECT_EQ(files.trace, (std::vector<std::string>{"open", "write", "write", "write", "sync",
                                                   "close", "rename", "sync-dir"}));
  EXPECT_EQ(ReadFileText(dir.path() / "state.json").substr(0, 14), "{\n    \"dests\":");
}

TEST(SaveFaults, ADirectoryThatCannotBeSyncedCostsDurabilityNotTheSave) {
  TempDir dir;
  FaultyStorageFiles files;
  files.fail = FaultyStorageFiles::Step::SyncDirectory;
  CPreset_Provider_Directory provider(files);
  ASSERT_TRUE(OpenStateDirectory(provider, dir.path()));
  LogCapture log(LL_WARN);
  EXPECT_TRUE(SaveJSONFile(provider, LargeDocument(), "state.json"));
  EXPECT_EQ(ReadFileText(dir.path() / "state.json").substr(0, 14), "{\n    \"dests\":");
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_EQ(log.Lines()[0].level, LL_WARN);
  EXPECT_NE(log.Texts()[0].find(": the directory could not be synced: " + std::to_string(EIO) + ": "),
            std::string::npos);
}

// A failed final rename is reported with its code, and the temporary file goes, on
// every provider: the host's rename has no code of its own, so its failure reads EIO.
TEST(SaveFaults, AFailedRenameIsAFailureWithItsCodeAndLeavesNoTemporaryFile) {
  JsonDocument document;
  document.Parse("{\"settings\":{}}");
  {
    SCOPED_TRACE("directory");
    TempDir dir;
    std::ofstream(dir.path() / "state.json", std::ios::binary) << "GOOD";
    FaultyStorageFiles files;
    files.fail = FaultyStorageFiles::Step::Rename;
    files.error = EACCES;
    CPreset_Provider_Directory provider(files);
    ASSERT_TRUE(OpenStateDirectory(provider, dir.path()));
    EXPECT_FALSE(SaveJSONFile(provider, document, "state.json"));
    EXPECT_EQ(provider.LastErrorCode(), EACCES);
    EXPECT_EQ(ReadFileText(dir.path() / "state.json"), "GOOD");
    EXPECT_TRUE(TemporaryFiles(dir.path()).empty());
  }
  {
    SCOPED_TRACE("custom");
    FakePresetManager host;
    auto provider = host.MakeProvider("");
    host.files[u"state.json"] = "GOOD";
    host.fail_rename = true;
    EXPECT_FALSE(SaveJSONFile(*provider, document, "state.json"));
    EXPECT_EQ(provider->LastErrorCode(), EIO);
    EXPECT_EQ(host.File(u"state.json"), "GOOD");
    EXPECT_TRUE(host.TemporaryFiles().empty());
  }
}

// The process is killed at every step of a save that replaces a damaged file, one kill
// a run: whatever step it hits, "state.json" is there, holding the damaged text or the
// new one, and the damaged text is never lost. The run killed at the final rename, with
// the damaged file already kept aside, is the one that shows it best.
TEST(SaveFaults, AKillAtAnyStepOfReplacingADamagedFileLeavesAStateFile) {
  const JsonDocument document = LargeDocument();
  for (const bool can_link : {true, false}) {
    SCOPED_TRACE(can_link ? "linked" : "copied");
    bool killed_before_the_rename = false;
    for (int kill_at = 1;; ++kill_at) {
      SCOPED_TRACE(kill_at);
      TempDir dir;
      const std::string damaged = "{\"settings\":";
      std::ofstream(dir.path() / "state.json", std::ios::binary) << damaged;
      FaultyStorageFiles files;
      if (!can_link) files.fail = FaultyStorageFiles::Step::Link;
      files.kill_at = kill_at;
      CPreset_Provider_Directory provider(files);
      ASSERT_TRUE(OpenStateDirectory(provider, dir.path()));
      bool saved = false;
      try {
        saved = SaveJSONFile(provider, document, "state.json",
                             [&provider] { return SetAsideUnreadable(provider, "state.json"); });
      } catch (const FaultyStorageFiles::Killed&) {
      }
      const std::string state = ReadFileText(dir.path() / "state.json");
      const std::string aside = ReadFileText(dir.path() / "state.json.unreadable");
      if (!files.killed) {
        ASSERT_TRUE(saved);
        EXPECT_EQ(state.substr(0, 14), "{\n    \"dests\":");
        EXPECT_EQ(aside, damaged);
        break;
      }
      ASSERT_TRUE(fs::exists(dir.path() / "state.json"));
      if (state != damaged) {
        EXPECT_EQ(state.substr(0, 14), "{\n    \"dests\":");
      }
      EXPECT_TRUE(state == damaged || aside == damaged);
      if (files.trace.back() == "rename" && aside == damaged) {
        killed_before_the_rename = true;
        EXPECT_EQ(state, damaged);
        const std::vector<std::string> temporary = TemporaryFiles(dir.path());
        ASSERT_EQ(temporary.size(), 1u);
        EXPECT_EQ(ReadFileText(dir.path() / temporary[0]).substr(0, 14), "{\n    \"dests\":");
      }
      ASSERT_LT(kill_at, 100);
    }
    EXPECT_TRUE(killed_before_the_rename);
  }
}

// The save of new settings over a damaged file, on storages whose final rename is
// refused for a while (on Windows: another program holds the file open without delete
// sharing). The damaged file is kept aside once, by the first attempt; the attempts
// after it, in this run or after a restart, find that copy. Only a damaged file with
// other content takes another name.
TEST(SaveFaults, ADamagedFileIsKeptAsideOnceHoweverManySavesFail) {
  JsonDocument document;
  document.Parse("{\"settings\":{}}");
  const std::string first = "{\"settings\": {";
  const std::string second = "{\"settings\": [";
  for (const bool directory : {true, false}) {
    SCOPED_TRACE(directory ? "directory" : "custom");
    TempDir dir;
    FaultyStorageFiles files;
    FakePresetManager host;
    std::shared_ptr<CPreset_Provider> provider;
    // Each start of the plug-in makes its provider anew over the same storage.
    const auto start = [&] {
      if (directory) {
        auto made = std::make_shared<CPreset_Provider_Directory>(files);
        ASSERT_TRUE(OpenStateDirectory(*made, dir.path()));
        provider = made;
      } else {
        provider = host.MakeProvider("");
      }
    };
    const auto put = [&](const std::string& text) {
      if (directory) {
        fs::remove(dir.path() / "state.json");
        std::ofstream(dir.path() / "state.json", std::ios::binary) << text;
      } else {
        host.files[u"state.json"] = text;
      }
    };
    const auto get = [&](int index) {
      const fs::path name = SetAsideName("state.json", index);
      return directory ? ReadFileText(dir.path() / name) : host.File(name.u16string());
    };
    const auto save = [&] {
      return SaveJSONFile(*provider, document, "state.json",
                          [&] { return SetAsideUnreadable(*provider, "state.json"); });
    };
    start();
    put(first);
    files.fail = FaultyStorageFiles::Step::Rename;
    files.error = EACCES;
    host.fail_rename = true;
    for (int attempt = 0; attempt < 3; ++attempt) EXPECT_FALSE(save());
    start();
    EXPECT_FALSE(save());
    EXPECT_EQ(get(0), first);
    EXPECT_EQ(get(1), "<none>");

    files.fail = FaultyStorageFiles::Step::None;
    host.fail_rename = false;
    {
      LogCapture log(LL_ERROR);
      EXPECT_TRUE(save());
      EXPECT_TRUE(log.Texts().empty());
    }
    EXPECT_EQ(get(0), first);
    EXPECT_EQ(get(1), "<none>");

    put(second);
    EXPECT_TRUE(save());
    EXPECT_EQ(get(0), first);
    EXPECT_EQ(get(1), second);
    EXPECT_EQ(get(2), "<none>");
  }
}

// Before a save renames anything over a damaged file, the set-aside's data and its name
// are on the disk: a file system that does not order its metadata could otherwise keep
// the rename after a power loss and lose the only copy of the damaged text. A set-aside
// that cannot be made durable fails the save, unless the file system cannot sync a
// directory at all.
TEST(SaveFaults, ReplacingADamagedFileSyncsTheSetAsideBeforeTheRename) {
  using Trace = std::vector<std::string>;
  const Trace temporary = {"open", "write", "sync", "close"};
  const struct {
    const char* name;
    FaultyStorageFiles::Step fail;
    int error;
    bool saved;
    Trace set_aside;  // the steps between the temporary file and the rename
  } cases[] = {
      {"linked", FaultyStorageFiles::Step::None, 0, true, {"link", "sync-dir"}},
      {"copied", FaultyStorageFiles::Step::Link, EPERM, true,
       {"link", "read", "open", "write", "sync", "close", "sync-dir"}},
      {"sync refused", FaultyStorageFiles::Step::SyncDirectory, EIO, false, {"link", "sync-dir"}},
      {"no directory sync here", FaultyStorageFiles::Step::SyncDirectory, EINVAL, true,
       {"link", "sync-dir"}},
  };
  JsonDocument document;
  document.Parse("{\"settings\":{}}");
  const std::string damaged = "{\"settings\": {";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FaultyStorageFiles files;
    files.fail = c.fail;
    files.error = c.error;
    TempDir dir;
    std::ofstream(dir.path() / "state.json", std::ios::binary) << damaged;
    CPreset_Provider_Directory provider(files);
    ASSERT_TRUE(OpenStateDirectory(provider, dir.path()));
    LogCapture log(LL_WARN);
    EXPECT_EQ(SaveJSONFile(provider, document, "state.json",
                           [&provider] { return SetAsideUnreadable(provider, "state.json"); }),
              c.saved);
    Trace expected = temporary;
    expected.insert(expected.end(), c.set_aside.begin(), c.set_aside.end());
    if (c.saved) expected.insert(expected.end(), {"rename", "sync-dir"});
    EXPECT_EQ(files.trace, expected);
    EXPECT_EQ(ReadFileText(dir.path() / "state.json.unreadable"), damaged);
    if (c.saved) {
      EXPECT_EQ(ReadFileText(dir.path() / "state.json"), "{\n    \"settings\": {}\n}");
    } else {
      EXPECT_EQ(ReadFileText(dir.path() / "state.json"), damaged);
      EXPECT_EQ(provider.LastErrorCode(), c.error);
      EXPECT_EQ(log.Count(LL_ERROR), 1u);
      EXPECT_TRUE(TemporaryFiles(dir.path()).empty());
    }
  }
}

// A directory sync that no retry can change (the directory may not be opened, or the
// file system syncs no directories) costs durability, not the user's settings: one WARN
// for the provider's life, and every save replaces its damaged file as over a good one.
// A failure that may pass (EIO) fails that one save; the damaged file stays, kept once.
TEST(SaveFaults, ADirectoryThatCanNeverBeSyncedIsSaidOnceAndSavesGoOn) {
  const struct {
    int error;
    bool saved;
  } cases[] = {{EACCES, true},  {EPERM, true},  {EINVAL, true},
               {ENOTSUP, true}, {ENOSYS, true}, {EIO, false}};
  const JsonDocument document = EmptySettings();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    TempDir dir;
    FaultyStorageFiles files;
    files.fail = FaultyStorageFiles::Step::SyncDirectory;
    files.error = c.error;
    CPreset_Provider_Directory provider(files);
    ASSERT_TRUE(OpenStateDirectory(provider, dir.path()));
    LogCapture log(LL_WARN);
    for (int round = 0; round < 3; ++round) {
      SCOPED_TRACE(round);
      const std::string damaged = "{\"settings\": " + std::to_string(round);
      fs::remove(dir.path() / "state.json");
      std::ofstream(dir.path() / "state.json", std::ios::binary) << damaged;
      EXPECT_EQ(SaveOverDamaged(provider, document), c.saved);
      EXPECT_EQ(ReadFileText(dir.path() / SetAsideName("state.json", round)), damaged);
      EXPECT_EQ(ReadFileText(dir.path() / "state.json"),
                c.saved ? "{\n    \"settings\": {}\n}" : damaged);
    }
    // A good file, too, is replaced without another word.
    EXPECT_EQ(SaveJSONFile(provider, document, "state.json"), true);
    const std::string said = "The directory " + PathToUtf8(dir.path()) + " cannot be synced (" +
                             std::to_string(c.error) + ": ";
    if (c.saved) {
      EXPECT_EQ(log.Texts().size(), 4u);  // three set-asides and the one word on the sync
      EXPECT_EQ(log.CountContaining(said), 1u);
      EXPECT_EQ(log.Count(LL_ERROR), 0u);
    } else {
      EXPECT_EQ(log.CountContaining(said), 0u);
      EXPECT_EQ(
          log.CountContaining("Keeping state.json aside: the directory could not be synced: " +
                              std::to_string(EIO) + ": "),
          3u);
      EXPECT_EQ(log.CountContaining(": the directory could not be synced: "),
                4u);  // and the rename's
    }
  }
}

// While the damaged file cannot be read (no read right, or on Windows another program
// holds it open without sharing) and the saves keep failing, it is kept once: the
// set-aside that is a second name of it is found by identity, which needs no read.
TEST(SaveFaults, ADamagedFileThatCannotBeReadIsKeptOnceHoweverManySavesFail) {
  const struct {
    const char* name;
    bool held;  // held open without sharing (Windows); else reads are refused
  } cases[] = {
      {"reads refused", false},
#ifdef _WIN32
      {"held open without sharing", true},
#endif
  };
  const JsonDocument document = EmptySettings();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string damaged = "{\"settings\": {";
    TempDir dir;
    std::ofstream(dir.path() / "state.json", std::ios::binary) << damaged;
    FaultyStorageFiles files;
    CPreset_Provider_Directory provider(files);
    ASSERT_TRUE(OpenStateDirectory(provider, dir.path()));
#ifdef _WIN32
    HANDLE held = INVALID_HANDLE_VALUE;
    if (c.held) {
      held = CreateFileW((dir.path() / "state.json").c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      ASSERT_NE(held, INVALID_HANDLE_VALUE);
    }
#endif
    if (!c.held) {
      files.read_error = EACCES;
      files.fail = FaultyStorageFiles::Step::Rename;  // as a file held open makes it fail
      files.error = EBUSY;
    }
    {
      LogCapture log(LL_ERROR);
      for (int attempt = 0; attempt < kSetAsideNames + 2; ++attempt)
        EXPECT_FALSE(SaveOverDamaged(provider, document));
      EXPECT_FALSE(log.Contains(" all exist; replacing "));
    }
    EXPECT_TRUE(fs::exists(dir.path() / "state.json.unreadable"));
    EXPECT_FALSE(fs::exists(dir.path() / "state.json.unreadable.1"));
#ifdef _WIN32
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
#endif
    EXPECT_EQ(ReadFileText(dir.path() / "state.json.unreadable"), damaged);
    files.read_error = 0;
    files.fail = FaultyStorageFiles::Step::None;
    EXPECT_TRUE(SaveOverDamaged(provider, document));
    EXPECT_EQ(ReadFileText(dir.path() / "state.json"), "{\n    \"settings\": {}\n}");
    EXPECT_EQ(ReadFileText(dir.path() / "state.json.unreadable"), damaged);
    EXPECT_FALSE(fs::exists(dir.path() / "state.json.unreadable.1"));
  }
}

// A look at the state file's name that fails (EIO, ENOSPC, EACCES) says nothing of the
// file. The load that finds the file damaged keeps it rather than write the defaults
// over it; the save of a change keeps it aside before the rename replaces it. When no
// name can be looked at, the save fails with the look's code and leaves everything as
// it was, until the looks work again.
TEST(SaveFaults, ALookThatFailsNeverCountsAsNoFile) {
  const struct {
    const char* name;
    bool at_load;     // the looks fail during the load, else during the save
    bool every_name;  // else only looks at "state.json" fail
  } phases[] = {{"during the load", true, false},
                {"before the set-aside", false, false},
                {"at every name, during the save", false, true}};
  const std::string damaged = "{\"settings\": {";
  for (const auto& phase : phases) {
    for (const int error : {EIO, ENOSPC, EACCES}) {
      SCOPED_TRACE(std::string(phase.name) + ", " + std::to_string(error));
      TempDir dir;
      const fs::path state = dir.path() / "state.json";
      std::ofstream(state, std::ios::binary) << damaged;
      FaultyStorageFiles files;
      auto provider = std::make_shared<CPreset_Provider_Directory>(files);
      ASSERT_TRUE(OpenStateDirectory(*provider, dir.path()));
      SettingsOwner owner;
      CStateStorage storage(&owner, false);
      storage.SetProvider(provider);
      InstantJsonLoad instant;
      files.error = error;
      if (!phase.every_name) files.fail_at = state;
      const auto looks_fail = [&](bool fail) {
        files.fail = fail ? FaultyStorageFiles::Step::Look : FaultyStorageFiles::Step::None;
      };
      LogCapture log(LL_INFO);
      looks_fail(phase.at_load);
      EXPECT_FALSE(storage.LoadState());
      EXPECT_FALSE(log.Contains("Initializing default state"));
      EXPECT_EQ(ReadFileText(state), damaged);

      looks_fail(!phase.at_load);
      owner.SetRtp(true);
      const std::string changed = storage.GetSettingsJSONText();
      if (phase.every_name) {
        EXPECT_FALSE(storage.SaveSettingsState());
        EXPECT_TRUE(log.Contains("Failed to save settings state (" + platform::ErrorCodeText(error) + ")"));
        EXPECT_EQ(ReadFileText(state), damaged);
        EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path() / "state.json.unreadable")));
        looks_fail(false);
      }
      EXPECT_TRUE(storage.SaveSettingsState());
      EXPECT_EQ(ReadFileText(state), changed);
      EXPECT_EQ(ReadFileText(dir.path() / "state.json.unreadable"), damaged);
    }
  }
}

// The calls with every temporary name of a save of "state.json" written "<tmp>".
std::vector<std::string> WithTemporaryNamesHidden(std::vector<std::string> calls) {
  const std::regex temporary(R"(state\.json\.[0-9]+-[0-9a-f]{16}\.tmp)");
  for (std::string& call : calls) call = std::regex_replace(call, temporary, "<tmp>");
  return calls;
}

TEST(SaveFaults, CustomProviderSeesAWriteTheHostDropped) {
  FakePresetManager host;
  auto provider = host.MakeProvider("");
  host.files[u"state.json"] = "GOOD";
  // An older version's temporary name, which its writer may still be using.
  host.files[u"state.json.tmp"] = "OTHER";
  host.drop_writes = true;
  JsonDocument document;
  document.Parse("{\"settings\":{}}");
  EXPECT_FALSE(SaveJSONFile(*provider, document, "state.json"));
  EXPECT_EQ(provider->LastErrorCode(), EIO);
  EXPECT_EQ(host.File(u"state.json"), "GOOD");
  EXPECT_EQ(host.TemporaryFiles(), std::vector<std::string>{"state.json.tmp"});
  EXPECT_EQ(host.File(u"state.json.tmp"), "OTHER");
  for (const std::string& call : host.calls) EXPECT_EQ(call.rfind("rename", 0), std::string::npos);

  host.drop_writes = false;
  host.calls.clear();
  EXPECT_TRUE(SaveJSONFile(*provider, document, "state.json"));
  EXPECT_EQ(host.File(u"state.json"), "{\n    \"settings\": {}\n}");
  EXPECT_EQ(host.File(u"state.json.tmp"), "OTHER");
  EXPECT_EQ(WithTemporaryNamesHidden(host.calls),
            (std::vector<std::string>{"exists <tmp>", "write <tmp> {\n    \"settings\": {}\n}",
                                      "exists <tmp>", "list", "rename <tmp> state.json"}));
}

}  // namespace
