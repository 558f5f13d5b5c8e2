// Writers that save one state file at the same time (two copies of a host on one save
// path, a host and a tool), and what writers killed in the middle of a save leave.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include "settings/json_text.h"
#include "storage/json_file.h"
#include "storage/preset_provider_directory.h"
#include "storage/preset_provider_memory.h"
#include "storage/storage_name.h"
#include "storage/temporary_name.h"
#include "support/fake_preset_manager.h"
#include "support/fake_wall_clock.h"
#include "support/faulty_storage_files.h"
#include "support/file_text.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// A flag that one thread raises and another waits for, a few seconds at most.
class Signal {
 public:
  void Raise() {
    std::lock_guard<std::mutex> lock(mutex_);
    raised_ = true;
    changed_.notify_all();
  }
  bool Wait() {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [this] { return raised_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool raised_ = false;
};

// The document of one writer: more text than one buffer of the directory provider's
// stream, so that its file is written in pieces.
JsonDocument WriterDocument(int writer) {
  JsonDocument document;
  document.SetObject();
  document.AddMember("writer", writer, document.GetAllocator());
  JsonValue dests(rapidjson::kArrayType);
  for (int i = 0; i < 60; ++i) dests.PushBack(JsonValue("a destination host name"), document.GetAllocator());
  document.AddMember("dests", dests, document.GetAllocator());
  return document;
}

std::string TextOf(const JsonDocument& document) {
  std::string text;
  EXPECT_TRUE(WriteJsonText(document, text, JsonTextStyle::Pretty));
  return text;
}

// Whose whole text `text` is, in words, for short failure messages.
std::string Whose(const std::string& text) {
  for (int writer = 0; writer <= 2; ++writer)
    if (text == TextOf(WriterDocument(writer))) return "writer " + std::to_string(writer) + "'s text";
  return std::to_string(text.size()) + " bytes of no writer's whole text";
}

// Writer A has its complete text in its temporary file and is about to rename it when
// writer B starts its save; A renames while B's text is half written. Whatever A
// reported, the state file held right then; whatever B reported, it holds at the end.
TEST(SaveRaceConcurrent, AWriterNeverRenamesAnotherWritersHalfWrittenFile) {
  TempDir dir;
  std::ofstream(dir.path() / "state.json", std::ios::binary) << TextOf(WriterDocument(0));
  const JsonDocument first = WriterDocument(1);
  const JsonDocument second = WriterDocument(2);
  CPreset_Provider_Directory a;
  FaultyStorageFiles b_files;
  CPreset_Provider_Directory b(b_files);
  ASSERT_TRUE(OpenStateDirectory(a, dir.path()));
  ASSERT_TRUE(OpenStateDirectory(b, dir.path()));

  Signal a_at_rename, a_may_rename, a_done;
  bool a_saved = false;
  bool interleaved = false;
  std::string state_when_a_returned;
  b_files.before_step = [&](const std::string& step, const fs::path&) {
    // B's second write: one buffer of its text is in its file, the rest is not.
    if (step != "write" || b_files.writes != 1) return;
    a_may_rename.Raise();
    interleaved = a_done.Wait();
    state_when_a_returned = ReadFileText(dir.path() / "state.json");
  };
  std::thread writer_a([&] {
    a_saved = SaveJSONFile(a, first, "state.json", [&] {
      a_at_rename.Raise();
      return a_may_rename.Wait() ? 0 : ETIMEDOUT;
    });
    a_done.Raise();
  });
  bool b_saved = false;
  if (a_at_rename.Wait()) b_saved = SaveJSONFile(b, second, "state.json");
  a_may_rename.Raise();  // should B never have come to its write
  writer_a.join();

  ASSERT_TRUE(interleaved);
  EXPECT_TRUE(a_saved);
  EXPECT_EQ(Whose(state_when_a_returned), "writer 1's text");
  EXPECT_TRUE(b_saved);
  EXPECT_EQ(Whose(ReadFileText(dir.path() / "state.json")), "writer 2's text");
  EXPECT_TRUE(TemporaryFiles(dir.path()).empty());
}

// Writer B saves, from start to end, while writer A waits to rename its complete text:
// B leaves A's temporary file alone, and both saves succeed, on every provider. A
// renames last, so its text is the one that stays.
TEST(SaveRace, ASaveInTheMiddleOfAnotherLeavesItsTemporaryFileAlone) {
  const JsonDocument first = WriterDocument(1);
  const JsonDocument second = WriterDocument(2);
  struct Storage {
    const char* name;
    std::shared_ptr<CPreset_Provider> a, b;
    std::function<std::string()> state;
    std::function<std::vector<std::string>()> temporary_files;
  };
  TempDir dir;
  FakePresetManager host;
  auto memory = std::make_shared<CPreset_Provider_Memory>();
  const auto directory = [&dir] {
    auto provider = std::make_shared<CPreset_Provider_Directory>();
    EXPECT_TRUE(OpenStateDirectory(*provider, dir.path()));
    return provider;
  };
  const Storage storages[] = {
      {"directory", directory(), directory(),
       [&dir] { return ReadFileText(dir.path() / "state.json"); },
       [&dir] { return TemporaryFiles(dir.path()); }},
      {"custom", host.MakeProvider(""), host.MakeProvider(""),
       [&host] { return host.File(u"state.json"); }, [&host] { return host.TemporaryFiles(); }},
      // A memory storage is never shared by two instances; one writer after the other.
      {"memory", memory, memory,
       [&memory] {
         auto in = memory->OpenRead("state.json");
         return in ? ReadAllText(*in) : "<none>";
       },
       [&memory] {
         std::vector<std::string> names;
         for (const fs::path& name : memory->List())
           if (name.extension() == ".tmp") names.push_back(name.string());
         return names;
       }},
  };
  for (const Storage& storage : storages) {
    SCOPED_TRACE(storage.name);
    bool b_saved = false;
    const bool a_saved = SaveJSONFile(*storage.a, first, "state.json", [&] {
      b_saved = SaveJSONFile(*storage.b, second, "state.json");
      EXPECT_EQ(Whose(storage.state()), "writer 2's text");
      return 0;
    });
    EXPECT_TRUE(b_saved);
    EXPECT_TRUE(a_saved);
    EXPECT_EQ(Whose(storage.state()), "writer 1's text");
    EXPECT_TRUE(storage.temporary_files().empty());
  }
}

// A name that someone else takes between the choice and the creation is theirs: the
// save takes another one and leaves that file as it is.
TEST(SaveRace, ATemporaryNameTakenMeanwhileIsPassedOver) {
  TempDir dir;
  FaultyStorageFiles files;
  CPreset_Provider_Directory provider(files);
  ASSERT_TRUE(OpenStateDirectory(provider, dir.path()));
  fs::path taken;
  files.before_step = [&](const std::string& step, const fs::path& path) {
    if (step != "open" || !taken.empty()) return;
    taken = path;
    std::ofstream(path, std::ios::binary) << "THEIRS";
  };
  const JsonDocument document = WriterDocument(1);
  EXPECT_TRUE(SaveJSONFile(provider, document, "state.json"));
  EXPECT_EQ(Whose(ReadFileText(dir.path() / "state.json")), "writer 1's text");
  ASSERT_FALSE(taken.empty());
  EXPECT_EQ(ReadFileText(taken), "THEIRS");
  EXPECT_EQ(TemporaryFiles(dir.path()), std::vector<std::string>{PathToUtf8(taken.filename())});
}

TEST(SaveRace, TemporaryNamesAreStampedAndNeverRepeat) {
  FakeWallClock clock(1'800'000'000'000'000ull);
  std::set<fs::path> names;
  for (int i = 0; i < 1000; ++i) {
    const fs::path name = NewTemporaryName("state.json");
    EXPECT_EQ(TemporaryNameTime("state.json", name), 1'800'000'000);
    EXPECT_EQ(TemporaryNameTime("other.json", name), std::nullopt);
    names.insert(name);
  }
  EXPECT_EQ(names.size(), 1000u);
}

// Temporary files that writers killed in the middle of a save left are removed by a
// later save once their time lies more than an hour away; a live writer's file, and
// every name of another form, are left alone.
TEST(SaveRace, OnlyTemporaryFilesLeftLongAgoAreRemoved) {
  constexpr std::int64_t kNow = 1'800'000'000;
  const auto name = [](std::int64_t time, const char* token = "0123456789abcdef") {
    return "state.json." + std::to_string(time) + "-" + token + ".tmp";
  };
  const struct {
    std::string name;
    bool removed;
  } cases[] = {
      {name(kNow - kStaleTemporarySeconds - 1), true},
      {name(kNow - kStaleTemporarySeconds), false},
      {name(kNow - 5), false},                               // a live writer's
      {name(kNow + kStaleTemporarySeconds + 1), true},       // stamped by a clock set back since
      {name(kNow + 60), false},
      {name(0), true},
      {"state.json.tmp", false},                             // an older version's name
      {name(kNow - 99999, "0123456789ABCDEF"), false},
      {name(kNow - 99999, "0123456789abcde"), false},
      {"state.json.99999999999999999999-0123456789abcdef.tmp", false},
      {"state.json.-0123456789abcdef.tmp", false},
      {"state.json.x1-0123456789abcdef.tmp", false},
      {name(kNow - 99999) + ".tmp", false},
      {"other.json.1-0123456789abcdef.tmp", false},
      {"state.jsonx1-0123456789abcdef.tmp", false},
  };
  // A file whose name is no valid text (a lone surrogate on Windows, a stray byte
  // elsewhere) is no temporary file of ours, and no reason to fail the save. Where the
  // file system takes no such name (wine's), that row is left out.
#ifdef _WIN32
  const fs::path not_text(std::wstring(L"state.json.") + wchar_t(0xD800) + L"-0123456789abcdef.tmp");
#else
  const fs::path not_text(std::string("state.json.\xFF-0123456789abcdef.tmp"));
#endif
  for (const bool directory : {true, false}) {
    SCOPED_TRACE(directory ? "directory" : "custom");
    TempDir dir;
    FakePresetManager host;
    std::shared_ptr<CPreset_Provider> provider;
    if (directory) {
      auto made = std::make_shared<CPreset_Provider_Directory>();
      ASSERT_TRUE(OpenStateDirectory(*made, dir.path()));
      provider = made;
    } else {
      provider = host.MakeProvider("");
    }
    for (const auto& c : cases) {
      if (directory) {
        std::ofstream(dir.path() / c.name, std::ios::binary) << "LEFT";
      } else {
        host.files[fs::path(c.name).u16string()] = "LEFT";
        host.listed.push_back(fs::path(c.name).u16string());
      }
    }
    bool has_not_text = false;
    if (directory) {
      std::ofstream(dir.path() / not_text, std::ios::binary) << "LEFT";
      has_not_text = fs::exists(dir.path() / not_text);
    }
    FakeWallClock clock(static_cast<std::uint64_t>(kNow) * 1'000'000u);
    LogCapture log(LL_INFO);
    const JsonDocument document = WriterDocument(1);
    EXPECT_TRUE(SaveJSONFile(*provider, document, "state.json"));
    std::size_t removed = 0;
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      const std::string left = directory ? ReadFileText(dir.path() / c.name)
                                         : host.File(fs::path(c.name).u16string());
      EXPECT_EQ(left, c.removed ? "<none>" : "LEFT");
      if (c.removed) {
        ++removed;
        EXPECT_TRUE(log.Contains("Removed " + c.name + ", left by a save that did not finish"));
      }
    }
    EXPECT_EQ(log.Texts().size(), removed);
    if (has_not_text) {
      EXPECT_EQ(ReadFileText(dir.path() / not_text), "LEFT");
    }
    EXPECT_EQ(Whose(directory ? ReadFileText(dir.path() / "state.json") : host.File(u"state.json")),
              "writer 1's text");
  }
}

}  // namespace
