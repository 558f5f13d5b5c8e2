// The three storage providers through one table of operations, then what each one
// does of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <functional>
#include <iterator>

#include "platform/storage_file.h"
#include "storage/json_file.h"
#include "storage/preset_provider_custom.h"
#include "storage/preset_provider_directory.h"
#include "storage/preset_provider_memory.h"
#include "storage/set_aside.h"
#include "storage/storage_name.h"
#include "support/fake_preset_manager.h"
#include "support/faulty_storage_files.h"
#include "support/log_capture.h"
#include "support/file_text.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// One provider with direct access to its back end.
struct ProviderUnderTest {
  // Tests act through the provider and check through put and get. For the memory provider these go
  // through the provider too, as it has no other back end.
  std::shared_ptr<CPreset_Provider> provider;
  std::function<void(const std::string&, const std::string&)> put;
  std::function<std::string(const std::string&)> get;  // "<none>" when missing
  int missing_read_code;  // the error code after OpenRead of a missing file
  bool remove_missing;    // what Remove of a missing file answers
};

enum class Kind { Memory, Directory, Custom };

// The directory and the host are made for each kind, even where the provider uses neither, so a
// test can check both without asking which kind it runs on.
class ProviderTest : public ::testing::TestWithParam<Kind> {
 protected:
  ProviderTest() {
    switch (GetParam()) {
      case Kind::Memory: {
        auto memory = std::make_shared<CPreset_Provider_Memory>();
        p.provider = memory;
        // The lambdas share ownership of the provider. The text is stored when the stream is
        // destroyed on return.
        p.put = [memory](const std::string& name, const std::string& text) {
          auto stream = memory->OpenWrite(name);
          *stream << text;
        };
        p.get = [memory](const std::string& name) {
          auto stream = memory->OpenRead(name);
          return stream ? ReadAllText(*stream) : "<none>";
        };
        p.missing_read_code = ENOENT;
        p.remove_missing = false;
        break;
      }
      case Kind::Directory: {
        auto directory = std::make_shared<CPreset_Provider_Directory>();
        // EXPECT, because a fatal ASSERT returns from its function and cannot be used in a
        // constructor.
        EXPECT_TRUE(OpenStateDirectory(*directory, dir.path()));
        p.provider = directory;
        const fs::path base = dir.path();
        // A new file each time, as a save makes one: a file written in place would
        // change every name linked to it.
        p.put = [base](const std::string& name, const std::string& text) {
          fs::remove(base / name);
          std::ofstream(base / name, std::ios::binary) << text;
        };
        p.get = [base](const std::string& name) { return ReadFileText(base / name); };
        p.missing_read_code = ENOENT;
        p.remove_missing = true;
        break;
      }
      case Kind::Custom:
        // With an empty base directory the host sees the bare names, so its files can be looked up
        // by name alone.
        p.provider = host.MakeProvider("");
        // Holding this is fine only while the fixture lives, as the host is one of its members; p
        // is a member as well and goes with it.
        p.put = [this](const std::string& name, const std::string& text) {
          host.files[fs::path(name).u16string()] = text;
        };
        p.get = [this](const std::string& name) { return host.File(fs::path(name).u16string()); };
        p.missing_read_code = 0;  // the host's null says nothing more
        p.remove_missing = false;
        break;
    }
  }

  // Members are destroyed in reverse order: p goes first, so the provider and the lambdas are gone
  // before the host and the directory they work on.
  TempDir dir;
  FakePresetManager host;
  ProviderUnderTest p;
};

TEST_P(ProviderTest, WrittenTextArrivesWhenTheStreamIsFinishedAndReadsBack) {
  auto stream = p.provider->OpenWrite("a.json");
  ASSERT_NE(stream, nullptr);
  *stream << "{\"x\": 1}";
  // Finish commits the text and returns its error code, 0 for success, which the destructor has no
  // way to return. Destroying the stream afterwards must not disturb what was committed.
  EXPECT_EQ(stream->Finish(), 0);
  stream.reset();
  EXPECT_EQ(p.get("a.json"), "{\"x\": 1}");
  EXPECT_TRUE(p.provider->Exists("a.json"));
  auto in = p.provider->OpenRead("a.json");
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(ReadAllText(*in), "{\"x\": 1}");
}

TEST_P(ProviderTest, MissingFileIsNotThereAndCannotBeRead) {
  EXPECT_FALSE(p.provider->Exists("missing.json"));
  EXPECT_EQ(p.provider->OpenRead("missing.json"), nullptr);
  // Checked right after the read, before the calls below can set a code of their own. The custom
  // provider leaves 0 here, so a null stream must be taken as the failure even without a code.
  EXPECT_EQ(p.provider->LastErrorCode(), p.missing_read_code);
  // The answer differs by provider: the directory counts a file that was never there as removed,
  // the other two report false.
  EXPECT_EQ(p.provider->Remove("missing.json"), p.remove_missing);
  EXPECT_FALSE(p.provider->Rename("missing.json", "b.json"));
  EXPECT_EQ(p.get("b.json"), "<none>");
}

TEST_P(ProviderTest, RenameReplacesTheTargetAndRemoveDeletes) {
  p.put("a.json.tmp", "new");
  // Both names exist before the rename, so it has to replace the target, as the last step of a
  // save does.
  p.put("a.json", "old");
  EXPECT_TRUE(p.provider->Rename("a.json.tmp", "a.json"));
  EXPECT_EQ(p.get("a.json"), "new");
  EXPECT_FALSE(p.provider->Exists("a.json.tmp"));
  EXPECT_TRUE(p.provider->Remove("a.json"));
  EXPECT_FALSE(p.provider->Exists("a.json"));
}

TEST_P(ProviderTest, ListNamesTheFiles) {
  p.put("a.json", "1");
  p.put("b.json", "2");
  // Only the custom provider reads this list. The entry that points out of the storage must be
  // dropped, as it is no plain file name.
  host.listed = {u"a.json", u"b.json", u"../up.json"};
  std::vector<fs::path> names = p.provider->List();
  // The order of List is not part of what is tested.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<fs::path>{"a.json", "b.json"}));
}

// Names that would leave the storage or name something other than a file in it.
TEST_P(ProviderTest, EveryOperationRefusesNamesThatAreNotPlainFileNames) {
  LogCapture log;
  // The same names are refused on each platform and by each provider, even where the system would
  // allow them: a backslash or a colon is legal in a POSIX file name but would separate folders or
  // name a drive on Windows.
  for (const char* name : {"../escape.json", "/abs.json", "sub/x.json", "sub\\x.json", "C:x.json",
                           ".", "..", "", "bell\x07.json"}) {
    SCOPED_TRACE(name);
    // Cleared for each name, so that EINVAL must come from the call that follows and not from the
    // name before.
    p.provider->SetErrorCode(0);
    EXPECT_FALSE(p.provider->Exists(name));
    EXPECT_EQ(p.provider->LastErrorCode(), EINVAL);
    EXPECT_EQ(p.provider->OpenWrite(name), nullptr);
    EXPECT_EQ(p.provider->OpenRead(name), nullptr);
    EXPECT_FALSE(p.provider->Remove(name));
    // Rename checks both of its names, so the refused one is tried as the source and as the
    // target.
    EXPECT_FALSE(p.provider->Rename(name, "ok.json"));
    EXPECT_FALSE(p.provider->Rename("ok.json", name));
  }
  EXPECT_TRUE(log.Contains("only a plain file name is allowed"));
  // This is where "../escape.json" would have ended up.
  EXPECT_FALSE(fs::exists(dir.path().parent_path() / "escape.json"));
  // For the custom provider this shows that a name is refused before the host is called at all.
  EXPECT_TRUE(host.calls.empty());
}

// A damaged state file is kept under the first free set-aside name, the file itself
// staying in place; when all names hold other files, the last is replaced. The same
// damaged file is kept once, however often it is set aside again.
TEST_P(ProviderTest, SetAsideTakesTheFirstFreeNameAndNeverMovesTheFile) {
  // One round more than there are names. With the ten names of the message below, rounds 0 to 9
  // each find a free one and round 10 finds them all taken.
  for (int n = 0; n <= kSetAsideNames; ++n) {
    SCOPED_TRACE(n);
    // The text differs in each round, so what a set-aside file holds tells which round wrote it.
    const std::string damaged = "{\"settings\": " + std::to_string(n);
    p.put("state.json", damaged);
    LogCapture log(LL_ERROR);
    EXPECT_EQ(SetAsideUnreadable(*p.provider, "state.json"), 0);
    // The count after the first call is the yardstick: the two repeats must recognise the copy
    // already kept and log nothing more, even in the round where all names are taken.
    const std::size_t errors = log.Texts().size();
    EXPECT_EQ(SetAsideUnreadable(*p.provider, "state.json"), 0);
    EXPECT_EQ(SetAsideUnreadable(*p.provider, "state.json"), 0);
    EXPECT_EQ(log.Texts().size(), errors);  // no second "all exist"
    // Three calls may use up only one name, so the next one must still be free. From round 9 on
    // there is no next name to look at.
    if (n + 1 < kSetAsideNames) {
      EXPECT_EQ(p.get(PathToUtf8(SetAsideName("state.json", n + 1))), "<none>");
    }
    EXPECT_EQ(p.get("state.json"), damaged);
    // Rounds 0 to 9 use the index of their own number; round 10 gives min(10, 9) = 9 and so
    // replaces what round 9 kept.
    const int index = std::min(n, kSetAsideNames - 1);
    EXPECT_EQ(p.get(PathToUtf8(SetAsideName("state.json", index))), damaged);
    // In round 10 this looks at name 8, which must still hold the text of round 8: only the last
    // name is given up.
    if (index > 0) {  // the earlier ones are left alone
      EXPECT_EQ(p.get(PathToUtf8(SetAsideName("state.json", index - 1))),
                "{\"settings\": " + std::to_string(index - 1));
    }
    if (n < kSetAsideNames) {
      EXPECT_TRUE(log.Texts().empty());
    } else {
      EXPECT_EQ(log.Texts(), (std::vector<std::string>{
                                 "Keeping state.json aside: state.json.unreadable, "
                                 "state.json.unreadable.1, state.json.unreadable.2, "
                                 "state.json.unreadable.3, state.json.unreadable.4, "
                                 "state.json.unreadable.5, state.json.unreadable.6, "
                                 "state.json.unreadable.7, state.json.unreadable.8, "
                                 "state.json.unreadable.9 all exist; replacing "
                                 "state.json.unreadable.9"}));
    }
  }
  // rfind with position 0 tests for a prefix. A rename would take the live file from its name, so
  // the host must be asked for copies only. The list is empty for the other two providers.
  for (const std::string& call : host.calls) EXPECT_EQ(call.rfind("rename", 0), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Providers, ProviderTest,
                         ::testing::Values(Kind::Memory, Kind::Directory, Kind::Custom),
                         [](const auto& info) {
                           // The names become part of the test names, where gtest allows only
                           // letters, digits and underscores.
                           switch (info.param) {
                             case Kind::Memory: return std::string("Memory");
                             case Kind::Directory: return std::string("Directory");
                             default: return std::string("Custom");
                           }
                         });

TEST(StorageNames, TextThatIsNotUtf8MakesNoPath) {
  // E2 82 opens a three-byte sequence whose last byte is absent. The conversion throws instead of
  // putting in a replacement character, which could make two different names the same.
  EXPECT_THROW(Utf8ToPath("a\xE2\x82"), fs::filesystem_error);
  // Two bytes for one letter must come back unchanged, whatever encoding the platform's paths use
  // inside.
  EXPECT_EQ(PathToUtf8(Utf8ToPath("st\xC3\xA4te.json")), "st\xC3\xA4te.json");
}

TEST(ProviderErrorText, NamesEachCode) {
  CPreset_Provider_Memory provider;
  provider.SetErrorCode(kStorageEmptyFile);
  EXPECT_EQ(provider.ErrorText(), "File is empty");
  provider.SetErrorCode(kStorageTruncatedJson);
  // Without a detail text the code has only this general wording; the parser's own message takes
  // its place once it is set.
  EXPECT_EQ(provider.ErrorText(), "JSON Parsing error");
  provider.SetDetailText("JSON Parsing error 3:Invalid value. @offset=0 [truncated?]");
  EXPECT_EQ(provider.ErrorText(), "JSON Parsing error 3:Invalid value. @offset=0 [truncated?]");
  // After a new code the old detail must no longer show, or a missing file would be reported as a
  // parsing error.
  provider.SetErrorCode(ENOENT);
  EXPECT_EQ(provider.ErrorText(), platform::ErrorCodeText(ENOENT));
  // The result is true for success and false for an error, so a caller can return it directly.
  EXPECT_FALSE(provider.SetErrorFromCode(std::make_error_code(std::errc::permission_denied)));
  EXPECT_EQ(provider.LastErrorCode(), EACCES);
  // A success leaves the last code alone: EACCES is still there. LastErrorCode therefore says
  // something only after a call that failed.
  EXPECT_TRUE(provider.SetErrorFromCode(std::error_code()));
  EXPECT_EQ(provider.LastErrorCode(), EACCES);
}

TEST(MemoryProvider, OpenWriteCreatesTheFileAtOnceAndRenameOntoItselfKeepsIt) {
  CPreset_Provider_Memory provider;
  // The file exists, still empty, from the moment the stream is opened. This is why a save goes
  // through a temporary name.
  auto stream = provider.OpenWrite("a.json");
  EXPECT_TRUE(provider.Exists("a.json"));
  stream.reset();
  auto in = provider.OpenRead("a.json");
  EXPECT_EQ(ReadAllText(*in), "");
  // Moving the content and then erasing the source would lose the file when both names are the
  // same.
  EXPECT_TRUE(provider.Rename("a.json", "a.json"));
  EXPECT_TRUE(provider.Exists("a.json"));
  EXPECT_FALSE(provider.IsReadOnly());
  provider.SetReadOnly(true);
  EXPECT_TRUE(provider.IsReadOnly());
}

TEST(CustomProvider, HandsTheHostFullUtf16PathsUnderItsBaseDirectory) {
  FakePresetManager host;
#ifdef _WIN32
  // The base and the file name both hold a letter outside ASCII, so a wrong conversion between
  // UTF-8 and the host's UTF-16 would show in either part.
  const std::string base = "C:\\b\xC3\xA4se";
  const std::string full = base + "\\st\xC3\xA4te.json";
#else
  const std::string base = "/b\xC3\xA4se";
  const std::string full = base + "/st\xC3\xA4te.json";
#endif
  auto provider = host.MakeProvider(base.c_str());
  EXPECT_EQ(PathToUtf8(provider->FullPath(Utf8ToPath("st\xC3\xA4te.json"))), full);
  EXPECT_EQ(PathToUtf8(host.MakeProvider("")->FullPath("state.json")), "state.json");

  host.files[Utf8ToPath(full).u16string()] = "text";
  auto in = provider->OpenRead(Utf8ToPath("st\xC3\xA4te.json"));
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(ReadAllText(*in), "text");
  // The host owns the text it hands out, so it must be given back exactly once after reading.
  EXPECT_EQ(host.texts_freed, 1);
  {
    auto out = provider->OpenWrite(Utf8ToPath("st\xC3\xA4te.json.tmp"));
    // The one call so far is the read above. The write is sent when the stream is destroyed at the
    // closing brace.
    EXPECT_EQ(host.calls.size(), 1u);  // nothing reaches the host before the commit
  }
  // Nothing was put into the stream, so the entry ends with the space that comes before an empty
  // text.
  EXPECT_EQ(host.calls, (std::vector<std::string>{"read " + full, "write " + full + ".tmp "}));
}

TEST(CustomProvider, NullFreeTextForcedReadOnlyAndBadBaseDirectory) {
  FakePresetManager host;
  host.files[u"state.json"] = "x";
  // Here the host gives no function for freeing texts and asks for read-only. Reading must still
  // work, with nothing freed.
  auto provider = host.MakeProvider("", 1, false);
  EXPECT_NE(provider->OpenRead("state.json"), nullptr);
  EXPECT_EQ(host.texts_freed, 0);
  EXPECT_TRUE(provider->IsReadOnly());
  EXPECT_TRUE(provider->BasePath().empty());

  // FF cannot occur in UTF-8. Making the provider succeeds, and the error comes only when a path
  // is built from the base directory.
  auto bad = host.MakeProvider("bad\xFF");
  EXPECT_THROW(bad->Exists("state.json"), fs::filesystem_error);
  // A commit that cannot build its path must not escape the stream's destruction.
  EXPECT_NO_THROW(bad->OpenWrite("state.json").reset());
}

TEST(CustomProvider, ListGivesFullPathsAndReleasesTheArray) {
  FakePresetManager host;
  // The second entry lies in a subfolder and is left out, as only files directly in the storage
  // count.
  host.listed = {u"a.json", u"sub/b.json"};
  auto provider = host.MakeProvider("");
  EXPECT_EQ(provider->List(), std::vector<fs::path>{"a.json"});
  // The array goes back to the host once, even though one of its entries was not used.
  EXPECT_EQ(host.lists_freed, 1);
}

TEST(CustomProvider, DestructionIsLogged) {
  LogCapture log;
  FakePresetManager host;
  host.MakeProvider("").reset();
  EXPECT_TRUE(log.Contains("deleting CPreset_Provider_Custom"));
}

TEST(DirectoryProvider, BecomesReadyWhenItsDirectoryAppears) {
  TempDir dir;
  CPreset_Provider_Directory provider;
  LogCapture log;
  // Opening fails but the provider keeps the path, which is why it can become ready later without
  // being opened again.
  EXPECT_FALSE(OpenStateDirectory(provider, dir.path() / "later"));
  EXPECT_TRUE(log.Contains("State directory " + PathToUtf8(dir.path() / "later") +
                           " does not exists, can not start"));
  EXPECT_FALSE(provider.IsReady());
  EXPECT_TRUE(provider.IsReadOnly());
  EXPECT_TRUE(provider.BasePath().empty());
  JsonDocument document;
  document.SetObject();
  EXPECT_FALSE(SaveJSONFile(provider, document, "state.json"));
  // Until its directory exists the provider counts as read-only, so a save is refused with the
  // code for that.
  EXPECT_EQ(provider.LastErrorCode(), EROFS);
  fs::create_directory(dir.path() / "later");
  // Asking is what notices the new directory: no second OpenStateDirectory is made in between.
  EXPECT_TRUE(provider.IsReady());
  EXPECT_FALSE(provider.IsReadOnly());
  EXPECT_EQ(provider.BasePath(), dir.path() / "later");
  fs::remove(dir.path() / "later");
  EXPECT_TRUE(provider.IsReady());  // readiness is never tested again
}

TEST(DirectoryProvider, OpenStateDirectoryPrefersTheFolderThatHoldsTheStateFile) {
  TempDir dir;
  CPreset_Provider_Directory provider;
  EXPECT_TRUE(OpenStateDirectory(provider, dir.path()));
  EXPECT_EQ(provider.Directory(), dir.path());  // neither holds it
  fs::create_directory(dir.path() / "state");
  std::ofstream(dir.path() / "state" / "state.json") << "{}";
  // The same provider is opened again and moves to the subfolder, since only that one holds a
  // state file now.
  EXPECT_TRUE(OpenStateDirectory(provider, dir.path()));
  EXPECT_EQ(provider.Directory(), dir.path() / "state");
  std::ofstream(dir.path() / "state.json") << "{}";
  // Both folders hold a state file now, and the given folder wins over its subfolder.
  EXPECT_TRUE(OpenStateDirectory(provider, dir.path()));
  EXPECT_EQ(provider.Directory(), dir.path());
}

TEST(DirectoryProvider, FailedRenameIsLoggedWithItsCode) {
  TempDir dir;
  CPreset_Provider_Directory provider;
  OpenStateDirectory(provider, dir.path());
  LogCapture log;
  EXPECT_FALSE(provider.Rename("a.json", "b.json"));
  EXPECT_EQ(provider.LastErrorCode(), ENOENT);
  // The comparison stops after the code, because the text that follows comes from the system and
  // differs between platforms.
  EXPECT_TRUE(log.Contains("Rename " + PathToUtf8(dir.path() / "a.json") + " to " +
                           PathToUtf8(dir.path() / "b.json") + " failed: " +
                           std::to_string(ENOENT) + ": "));
}

TEST(DirectoryProvider, SetAsideLinksAndCopiesWhereLinkingFails) {
  // The trace lists a step even when it fails, so "link" starts each row. A failed link leads to a
  // copy, whose data is synced before the close and whose name is synced with the directory at the
  // end. If the read fails too, nothing is created.
  const struct {
    const char* name;
    FaultyStorageFiles::Step fail;
    int read_error;
    int result;
    std::vector<std::string> steps;
  } cases[] = {
      {"linked", FaultyStorageFiles::Step::None, 0, 0, {"link", "sync-dir"}},
      {"copied", FaultyStorageFiles::Step::Link, 0, 0,
       {"link", "read", "open", "write", "sync", "close", "sync-dir"}},
      {"neither", FaultyStorageFiles::Step::Link, EACCES, EACCES, {"link", "read"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // Line ends and a control byte, so that any text-mode conversion on the way would change the
    // result.
    std::ofstream(dir.path() / "state.json", std::ios::binary) << "{\r\n\x01";
    FaultyStorageFiles files;
    files.fail = c.fail;
    files.error = EPERM;  // what a file system without hard links answers
    files.read_error = c.read_error;
    // The provider works on this very object, whose trace is read below, so files must be declared
    // before it and outlive it.
    CPreset_Provider_Directory provider(files);
    ASSERT_TRUE(OpenStateDirectory(provider, dir.path()));
    LogCapture log(LL_ERROR);
    EXPECT_EQ(SetAsideUnreadable(provider, "state.json"), c.result);
    EXPECT_EQ(ReadFileText(dir.path() / "state.json"), "{\r\n\x01");
    EXPECT_EQ(files.trace, c.steps);
#ifndef _WIN32  // the C runtime of Windows counts one link for every file
    // A link gives the same file a second name, hence a count of 2; a copy is a file of its own
    // and leaves the count at 1.
    EXPECT_EQ(fs::hard_link_count(dir.path() / "state.json"), std::string(c.name) == "linked" ? 2u : 1u);
#endif
    if (c.result == 0) {
      EXPECT_EQ(ReadFileText(dir.path() / "state.json.unreadable"), "{\r\n\x01");
      EXPECT_TRUE(log.Texts().empty());
    } else {
      // A failed attempt must not leave an empty or partial file, which would use up a name and
      // look like a kept copy.
      EXPECT_FALSE(fs::exists(dir.path() / "state.json.unreadable"));
      EXPECT_EQ(provider.LastErrorCode(), c.result);
      EXPECT_EQ(log.Count(LL_ERROR), 1u);
    }
  }
}

TEST(DirectoryProvider, SetAsideCopiesAFileLargerThanOneCopyStepWhole) {
  TempDir dir;
  std::string damaged;
  // The running number makes each stretch of the text different, so a piece that is lost, repeated
  // or out of order shows in the comparison.
  for (int i = 0; damaged.size() < 300'000; ++i) damaged += std::to_string(i) + ",\r\n\x01";
  std::ofstream(dir.path() / "state.json", std::ios::binary) << damaged;
  FaultyStorageFiles files;
  // With links refused the provider has to copy; a link would pass this test without moving a
  // byte.
  files.fail = FaultyStorageFiles::Step::Link;
  files.error = EPERM;
  CPreset_Provider_Directory provider(files);
  ASSERT_TRUE(OpenStateDirectory(provider, dir.path()));
  EXPECT_EQ(SetAsideUnreadable(provider, "state.json"), 0);
  EXPECT_EQ(ReadFileText(dir.path() / "state.json.unreadable"), damaged);
  EXPECT_EQ(ReadFileText(dir.path() / "state.json"), damaged);
}

TEST(CustomProvider, SetAsideCopiesThroughTheHost) {
  FakePresetManager host;
  auto provider = host.MakeProvider("");
  host.files[u"state.json"] = "{";
  EXPECT_EQ(SetAsideUnreadable(*provider, "state.json"), 0);
  std::vector<std::string> calls;
  // All the names are looked at first, although the first one is already free, and only then is
  // the file read.
  for (int i = 0; i < kSetAsideNames; ++i)
    calls.push_back("exists " + PathToUtf8(SetAsideName("state.json", i)));
  // The host has no exclusive create: the name is looked at again right before the write.
  calls.insert(calls.end(), {"read state.json", "exists state.json.unreadable",
                             "write state.json.unreadable {", "exists state.json.unreadable"});
  EXPECT_EQ(host.calls, calls);
  // A file the host will not hand out, and gives no reason, cannot be copied: it may
  // hold text, or be a link that leads nowhere. The host's rename moves it aside whole
  // (a free name only), the last step before the caller's own rename.
  host.refuse_reads = true;
  // Cleared so that the checks on the last two calls see only the second attempt.
  host.calls.clear();
  // The first name holds the same text, but with reads refused that cannot be found out, so the
  // file takes the next free name.
  EXPECT_EQ(SetAsideUnreadable(*provider, "state.json"), 0);
  EXPECT_EQ(host.File(u"state.json.unreadable.1"), "{");
  // Unlike after a copy, the file is gone from its own name.
  EXPECT_EQ(host.File(u"state.json"), "<none>");
  EXPECT_EQ(host.calls.back(), "rename state.json state.json.unreadable.1");
  // The name is looked at once more directly before the rename, which could otherwise replace a
  // file that has just appeared.
  EXPECT_EQ(host.calls[host.calls.size() - 2], "exists state.json.unreadable.1");
}

// Another writer puts a file at the set-aside name after it was found free, right
// before the link or the copy: that file is theirs and stays; the damaged file takes
// the next free name, unless the file that appeared is a copy of it already.
TEST(DirectoryProvider, SetAsideNeverReplacesAFileThatAppearsAtItsName) {
  const std::string damaged = "{\"settings\": ";
  const struct {
    const char* name;
    FaultyStorageFiles::Step fail;  // Link: no hard links here, so the copy's create
    const char* step;               // the step before which the file appears
    std::string theirs;
    const char* next;  // what the next name then holds
  } cases[] = {
      {"before the link", FaultyStorageFiles::Step::None, "link", "THEIRS", damaged.c_str()},
      {"before the copy", FaultyStorageFiles::Step::Link, "open", "THEIRS", damaged.c_str()},
      {"the same file, kept by another", FaultyStorageFiles::Step::None, "link", damaged, "<none>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::ofstream(dir.path() / "state.json", std::ios::binary) << damaged;
    FaultyStorageFiles files;
    files.fail = c.fail;
    files.error = EPERM;
    // The hook runs before the real step, so the file appears after the name was found free. The
    // exists check keeps it from writing again when a later step touches the same name.
    files.before_step = [&](const std::string& step, const fs::path& path) {
      if (step == c.step && path.filename() == "state.json.unreadable" && !fs::exists(path))
        std::ofstream(path, std::ios::binary) << c.theirs;
    };
    CPreset_Provider_Directory provider(files);
    ASSERT_TRUE(OpenStateDirectory(provider, dir.path()));
    EXPECT_EQ(SetAsideUnreadable(provider, "state.json"), 0);
    EXPECT_EQ(ReadFileText(dir.path() / "state.json.unreadable"), c.theirs);
    // A foreign file sends the damaged one on to ".1". In the last row the file that appeared has
    // the same bytes and counts as the kept copy, so ".1" stays unused.
    EXPECT_EQ(ReadFileText(dir.path() / "state.json.unreadable.1"), c.next);
    EXPECT_EQ(ReadFileText(dir.path() / "state.json"), damaged);
  }
}

// The host offers no exclusive create; the name is looked at once more right before
// the copy is written, which is as close as its calls allow.
TEST(CustomProvider, SetAsideLeavesAFileThatAppearsAtItsNameToItsWriter) {
  FakePresetManager host;
  auto provider = host.MakeProvider("");
  host.files[u"state.json"] = "{";
  // This runs once the host has settled its answer, so the provider is told "free" about a name
  // that is taken a moment later. emplace leaves an existing entry alone, so later lookups do not
  // change the file.
  host.after_exists = [&](const std::u16string& path) {
    if (path == u"state.json.unreadable") host.files.emplace(path, "THEIRS");
  };
  // The first round of lookups finds the name free; the look right before the write finds it
  // taken, and the copy goes to ".1".
  EXPECT_EQ(SetAsideUnreadable(*provider, "state.json"), 0);
  EXPECT_EQ(host.File(u"state.json.unreadable"), "THEIRS");
  EXPECT_EQ(host.File(u"state.json.unreadable.1"), "{");
  EXPECT_EQ(host.File(u"state.json"), "{");
}

#ifndef _WIN32
TEST(DirectoryProvider, NeverWritesThroughALinkPlantedAtTheName) {
  TempDir dir;
  fs::create_directory(dir.path() / "store");
  std::ofstream(dir.path() / "victim") << "precious";
  // Simply opening this name for writing would follow the link and overwrite the file it points
  // to, outside the storage.
  fs::create_symlink(dir.path() / "victim", dir.path() / "store" / "state.json.tmp");
  CPreset_Provider_Directory provider;
  OpenStateDirectory(provider, dir.path() / "store");
  auto stream = provider.OpenWrite("state.json.tmp");
  ASSERT_NE(stream, nullptr);
  *stream << "mine";
  EXPECT_EQ(stream->Finish(), 0);
  EXPECT_EQ(ReadFileText(dir.path() / "victim"), "precious");
  // The link itself is replaced by a regular file, so the text ends up in the storage and the
  // link's target keeps its content.
  EXPECT_FALSE(fs::is_symlink(dir.path() / "store" / "state.json.tmp"));
  EXPECT_EQ(ReadFileText(dir.path() / "store" / "state.json.tmp"), "mine");
}
#endif

}  // namespace
