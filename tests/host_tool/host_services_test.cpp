#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host_services.h"
#include "occupants.h"
#include "platform/storage_file.h"
#include "preset_directory.h"
#include "support/file_text.h"
#include "support/hang_guard.h"
#include "support/temp_dir.h"
#include "utf16.h"

namespace {

using namespace std::chrono_literals;

// Counts callbacks from host threads and lets the test wait for a number of them.
struct Calls {
  std::mutex mutex;
  std::condition_variable changed;
  int count = 0;
  std::thread::id thread;
  std::vector<std::pair<int, std::string>> files;

  static void Tick(void* self) {
    auto* c = static_cast<Calls*>(self);
    std::lock_guard<std::mutex> lock(c->mutex);
    ++c->count;
    c->thread = std::this_thread::get_id();
    c->changed.notify_all();
  }
  static void File(void* self, int kind, const PluginWChar* path) {
    auto* c = static_cast<Calls*>(self);
    std::lock_guard<std::mutex> lock(c->mutex);
    c->files.emplace_back(kind, Utf8FromUtf16(path));
    c->changed.notify_all();
  }
  // A deadline that only a fault reaches: a busy machine (or wine) may take seconds.
  template <typename Done>
  bool WaitFor(Done done) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, 30s, [&] { return done(); });
  }
  int Count() {
    std::lock_guard<std::mutex> lock(mutex);
    return count;
  }
};

TEST(HostServicesConcurrent, TimersTickOnTheirOwnThreadUntilStoppedOrDeleted) {
  HostServices services;
  const HostServicesTable& t = *services.Table();
  Calls calls;
  void* timer = t.timer_create(services.Handle(), 1, Calls::Tick, &calls);
  ASSERT_NE(timer, nullptr);
  EXPECT_EQ(services.live_timers_, 1);
  EXPECT_EQ(t.timer_query(timer, 0, nullptr), 0);  // not started: no tick
  t.timer_start(timer, 1);
  ASSERT_TRUE(calls.WaitFor([&] { return calls.count >= 3; }));
  EXPECT_NE(calls.thread, std::this_thread::get_id());
  t.timer_stop(timer);
  const int stopped = calls.Count();
  std::this_thread::sleep_for(5ms);
  EXPECT_LE(calls.Count(), stopped + 1);  // a tick already under way may finish
  t.timer_start(timer, 1);
  ASSERT_TRUE(calls.WaitFor([&] { return calls.count >= stopped + 3; }));
  t.timer_delete(timer);
  const int deleted = calls.Count();
  std::this_thread::sleep_for(5ms);
  EXPECT_EQ(calls.Count(), deleted);  // nothing after the delete returned
  EXPECT_EQ(services.live_timers_, 0);
}

TEST(HostServicesConcurrent, AManualEventCallsBackOncePerSet) {
  HostServices services;
  const HostServicesTable& t = *services.Table();
  Calls calls;
  void* event = t.event_create(services.Handle(), Calls::Tick, &calls);
  ASSERT_NE(event, nullptr);
  for (int i = 0; i < 3; ++i) t.event_set(event);
  ASSERT_TRUE(calls.WaitFor([&] { return calls.count == 3; }));
  EXPECT_NE(calls.thread, std::this_thread::get_id());
  std::this_thread::sleep_for(5ms);
  EXPECT_EQ(calls.Count(), 3);
  t.event_delete(event);
  EXPECT_EQ(services.live_events_, 0);
}

TEST(HostServicesConcurrent, UnofferedServicesAreNullOrFailCleanly) {
  HostServices services;
  const HostServicesTable& t = *services.Table();
  EXPECT_EQ(t.version, 5);
  EXPECT_EQ(t.fs_watch_create, nullptr);
  EXPECT_EQ(t.fileread_create, nullptr);
  EXPECT_EQ(t.tcp_create, nullptr);
  EXPECT_EQ(t.evsock_create, nullptr);
  EXPECT_EQ(t.http_send_state, nullptr);
  EXPECT_EQ(t.fileread_set_flag, nullptr);
  // HTTP is required in the table: no request object, and a send fails at once.
  EXPECT_EQ(t.http_create(services.Handle()), nullptr);
  static int success = -1;
  static std::string message;
  t.http_send(nullptr, "GET", "http://127.0.0.1/", nullptr,
              [](void*, int ok, int, const HostHttpHeaderPair*, const void*, std::size_t, const char* text) {
                success = ok;
                message = text;
              },
              nullptr);
  EXPECT_EQ(success, 0);
  EXPECT_FALSE(message.empty());
  t.http_delete(nullptr);
  EXPECT_EQ(t.signal(services.Handle(), 1), 1);
  EXPECT_EQ(services.last_signal_, 1);
}

// Waits for an event of one of `kinds` for `path` (either separator).
bool WaitForFile(Calls& calls, const std::string& path, std::initializer_list<int> kinds) {
  std::string other = path;
  for (char& c : other)
    if (c == '/') c = '\\';
  return calls.WaitFor([&] {
    for (const auto& [kind, name] : calls.files)
      if (name == path || name == other)
        for (int k : kinds)
          if (k == kind) return true;
    return false;
  });
}

TEST(HostServicesConcurrent, FileNotifierReportsChangesInTheDirectory) {
  TempDir dir;
  std::filesystem::create_directory(dir.path() / "sub");
  HostServices services;
  const HostServicesTable& t = *services.Table();
  Calls calls;
  const PluginWString folder = Utf16FromUtf8(Utf8FromPath(dir.path()));
  void* watch = t.fs_watch_create_ex(services.Handle(), folder.c_str(), 1, Calls::File, &calls);
  ASSERT_NE(watch, nullptr);
  std::ofstream(dir.path() / "state.json") << "{}";
  EXPECT_TRUE(WaitForFile(calls, "state.json", {1, 2}));
  std::filesystem::rename(dir.path() / "state.json", dir.path() / "old.json");
  EXPECT_TRUE(WaitForFile(calls, "state.json", {4}));
  EXPECT_TRUE(WaitForFile(calls, "old.json", {5}));
  std::filesystem::remove(dir.path() / "old.json");
  EXPECT_TRUE(WaitForFile(calls, "old.json", {3}));
#if !defined(_WIN32)
  // Below the first level too (wine's directory watch reports nothing there).
  std::ofstream(dir.path() / "sub" / "deep.json") << "{}";
  EXPECT_TRUE(WaitForFile(calls, "sub/deep.json", {1, 2}));
#endif
  t.fs_watch_delete(watch);
  EXPECT_EQ(services.live_watches_, 0);
  const PluginWString missing = Utf16FromUtf8(Utf8FromPath(dir.path() / "missing"));
  EXPECT_EQ(t.fs_watch_create_ex(services.Handle(), missing.c_str(), 1, Calls::File, &calls), nullptr);
}

TEST(PresetDirectory, ServesPlainNamesInsideItsDirectoryOnly) {
  TempDir dir;
  PresetDirectory presets(Utf8FromPath(dir.path()));
  auto path = [&](const std::string& name) { return Utf16FromUtf8(presets.Base() + "/" + name); };
  void* user = &presets;

  const PluginWString tmp = path("state.json.tmp"), state = path("state.json");
  EXPECT_NE(PresetDirectory::Exists(state.c_str(), user), 0);
  EXPECT_EQ(PresetDirectory::Read(state.c_str(), user), nullptr);
  EXPECT_EQ(PresetDirectory::Write(tmp.c_str(), "{\"settings\":{}}", user), 0);
  EXPECT_EQ(PresetDirectory::Rename(tmp.c_str(), state.c_str(), user), 0);
  EXPECT_EQ(PresetDirectory::Write(tmp.c_str(), "{}", user), 0);
  EXPECT_EQ(PresetDirectory::Rename(tmp.c_str(), state.c_str(), user), 0);  // replaces
  EXPECT_EQ(PresetDirectory::Exists(state.c_str(), user), 0);
  const char* text = PresetDirectory::Read(state.c_str(), user);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "{}");
  PresetDirectory::FreeText(text, user);

  const PluginWChar* const* list = PresetDirectory::List(user);
  ASSERT_NE(list, nullptr);
  ASSERT_NE(list[0], nullptr);
  EXPECT_EQ(Utf8FromUtf16(list[0]), "state.json");
  EXPECT_EQ(list[1], nullptr);
  PresetDirectory::FreeList(list, user);

  // Anything but a plain name directly inside the directory is refused.
  const std::string outside = Utf8FromPath(dir.path().parent_path() / "elsewhere.json");
  for (const PluginWString& bad : {path("../escape.json"), path("sub/state.json"), path(""),
                                   Utf16FromUtf8(outside), Utf16FromUtf8(presets.Base() + "x/state.json")}) {
    EXPECT_FALSE(presets.Resolve(bad.c_str())) << Utf8FromUtf16(bad.c_str());
    EXPECT_NE(PresetDirectory::Write(bad.c_str(), "x", user), 0);
  }
  EXPECT_FALSE(presets.Resolve(nullptr));
  EXPECT_EQ(PresetDirectory::Remove(state.c_str(), user), 0);
  EXPECT_NE(PresetDirectory::Exists(state.c_str(), user), 0);
}

// Anything at a name takes it (exists). Only a regular file is read, also one that a
// link there leads to (a user may keep the file elsewhere); a FIFO is not waited on,
// through a link or not. A write puts a new regular file at the name and never writes
// through a link; a directory with files in it stays.
TEST(PresetDirectory, ReadsRegularFilesAlsoThroughALinkAndNeverWritesThroughWhatIsAtTheName) {
  namespace fs = std::filesystem;
  const struct {
    const char* name;
    Occupy occupy;
    const char* read;  // what a read gives; null: nothing
    bool written;      // a write puts a file of its own there
  } cases[] = {
#ifndef _WIN32
      {"link to an outside file", LinkToOutside, "{\"outside\": 1}", true},
      {"link to nothing",
       [](const fs::path& at, const fs::path& outside) {
         fs::create_symlink(outside.parent_path() / "missing.json", at);
       },
       nullptr, true},
      {"FIFO", Fifo, nullptr, true},
      {"link to a FIFO",
       [](const fs::path& at, const fs::path& outside) {
         const fs::path fifo = outside.parent_path() / "fifo";
         ASSERT_TRUE(MakeFifo(fifo));
         fs::create_symlink(fifo, at);
       },
       nullptr, true},
#endif
      {"directory with a file in it",
       [](const fs::path& at, const fs::path&) {
         fs::create_directory(at);
         std::ofstream(at / "inside.json") << "{}";
       },
       nullptr, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    fs::create_directory(dir.path() / "presets");
    const fs::path outside = dir.path() / "outside.json";
    const fs::path at = dir.path() / "presets" / "state.json";
    std::ofstream(outside, std::ios::binary) << "{\"outside\": 1}";
    c.occupy(at, outside);
    PresetDirectory presets(Utf8FromPath(dir.path() / "presets"));
    void* user = &presets;
    const PluginWString path = Utf16FromUtf8(presets.Base() + "/state.json");
    const auto release = [&] { ReleaseFifoOpeners(at); };
    EXPECT_EQ(PresetDirectory::Exists(path.c_str(), user), 0);
    const char* text = "not null";
    EXPECT_TRUE(FinishesWithin(
        kHangDeadline, [&] { text = PresetDirectory::Read(path.c_str(), user); }, release))
        << "the read hung";
    if (c.read) {
      EXPECT_STREQ(text, c.read);
    } else {
      EXPECT_EQ(text, nullptr);
    }
    PresetDirectory::FreeText(text, user);
    int written = 1;
    EXPECT_TRUE(FinishesWithin(
        kHangDeadline,
        [&] { written = PresetDirectory::Write(path.c_str(), "{\"mine\": 2}", user); }, release))
        << "the write hung";
    EXPECT_EQ(ReadFileText(outside), "{\"outside\": 1}");
    if (c.written) {
      EXPECT_EQ(written, 0);
      // Read only a regular file: a FIFO would block the test itself.
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(at)));
      if (fs::is_regular_file(fs::symlink_status(at))) {
        EXPECT_EQ(ReadFileText(at), "{\"mine\": 2}");
      }
    } else {
      EXPECT_NE(written, 0);
      EXPECT_EQ(ReadFileText(at / "inside.json"), "{}");
    }
  }
}

// A write that fails part way (a full disk, a file-size limit) leaves no entry at the
// name, whatever was there before: the plug-in takes an entry that is there for the
// whole text, and would move a part of it over its state file.
TEST(PresetDirectory, AWriteThatFailsPartWayLeavesNoEntry) {
  namespace fs = std::filesystem;
  const struct {
    const char* name;
    PresetDirectory::WriteBytes write;
    bool earlier;  // a complete text of an earlier write is at the name
  } cases[] = {
      {"the disk fills after half the text",
       [](int fd, const char* data, std::size_t count) -> int {
         const int error = platform::WriteAllBytes(fd, data, count / 2);
         return error != 0 ? error : ENOSPC;
       },
       false},
      {"a file-size limit before the first byte, over an earlier text",
       [](int, const char*, std::size_t) -> int { return EFBIG; }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (c.earlier) std::ofstream(dir.path() / "next.json", std::ios::binary) << "{\"earlier\": 1}";
    PresetDirectory presets(Utf8FromPath(dir.path()), c.write);
    void* user = &presets;
    const PluginWString path = Utf16FromUtf8(presets.Base() + "/next.json");
    EXPECT_NE(PresetDirectory::Write(path.c_str(), "{\"settings\": {\"quality\": {}}}", user), 0);
    EXPECT_NE(PresetDirectory::Exists(path.c_str(), user), 0);
    EXPECT_TRUE(fs::is_empty(dir.path()));
  }
}

}  // namespace
