// Changes of the state file on the storage: file events of each kind, the relay to a
// host event thread, and the storage's own saves.
#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "host/file_event_relay.h"
#include "state_fixture.h"
#include "storage/preset_provider_directory.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using Lines = std::vector<std::string>;

// A manual event that the host fires on a thread of its own (or never).
class ThreadManualEvent : public CManualEvent {
 public:
  // With `fires` false, Set() does nothing, which plays a host that never gets round to the event.
  ThreadManualEvent(std::function<void()> callable, bool fires)
      : CManualEvent(std::move(callable)), fires_(fires) {}
  ~ThreadManualEvent() override {
    // The thread uses this object, and destroying a std::thread that is still joinable ends the
    // program, so the work is waited for here.
    if (thread_.joinable()) thread_.join();
  }
  void Set() override {
    // One Set() per event: assigning to a thread that is still joinable would end the program.
    if (fires_) thread_ = std::thread([this] { Fire(); });
  }
  bool Query(int, void*) override { return false; }

 private:
  bool fires_;
  std::thread thread_;
};

class StateEventTest : public StateTest {
 protected:
  // The order matters: StateTextWithRtp needs the instance that Create builds, and the load then
  // makes the storage know a file with rtp off.
  void SetUp() override {
    provider = std::make_shared<CPreset_Provider_Directory>();
    ASSERT_TRUE(OpenStateDirectory(*provider, dir.path()));
    Create(provider);
    Put(StateTextWithRtp(false));
    ASSERT_TRUE(processing->RestoreState());
  }
  void Put(const std::string& text, const char* name = "state.json") {
    std::ofstream(dir.path() / name, std::ios::binary) << text;
  }

  TempDir dir;
  std::shared_ptr<CPreset_Provider_Directory> provider;
};

struct EventCase {
  const char* name;
  int kind;
  const char* path;
  const char* content;  // written to state.json first; null: the file is removed
  Lines lines;
  bool rtp;  // the live setting afterwards
};

TEST_F(StateEventTest, EachKindOfEvent) {
  const std::string changed = StateTextWithRtp(true);
  // The added newline makes the text differ from the known one while the settings stay equal, so
  // the event is logged but no update follows.
  const std::string same = StateTextWithRtp(false) + "\n";  // same settings, other text
  const EventCase cases[] = {
      {"changed by someone", 2, "state.json", changed.c_str(),
       {"State has been created/updated on storage", "State update from storage change"}, true},
      {"created with the same settings", 1, "state.json", same.c_str(),
       {"State has been created/updated on storage"}, false},
      {"removed but still there", 3, "state.json", same.c_str(), {}, false},
      {"removed", 3, "state.json", nullptr, {"State has been deleted on storage"}, false},
      {"renamed away", 4, "state.json", same.c_str(), {"State has been deleted on storage"}, false},
      {"another file", 2, "other.json", changed.c_str(), {}, false},
      {"the name in a subfolder", 2, "sub/state.json", changed.c_str(), {}, false},
      {"unreadable", 2, "state.json", "{} {}",
       {"State has been created/updated on storage",
        "Loading state.json: failed to read file (JSON Parsing error 2:The document root must "
        "not be followed by other values. @offset=3)",
        "Loading state.json: the file is kept as it is until the settings change",
        "State update from storage failed"},
       false},
  };
  for (const EventCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row starts from rtp off in both the live settings and the file, so nothing carries over
    // from the row before, such as a removed or unreadable file.
    SetRtp(false);
    Put(StateTextWithRtp(false));
    processing->OnStorageFileEvent(2, "state.json");  // the storage knows this text
    if (c.content)
      Put(c.content);
    else
      fs::remove(dir.path() / "state.json");
    // Capturing starts after the preparing event, so the lines of that event are not counted.
    LogCapture log(LL_VERB5);
    processing->OnStorageFileEvent(c.kind, c.path);
    Lines lines;
    // Only lines that begin with "Loading" or contain "State " are compared; other verbose output
    // does not matter here.
    for (const std::string& line : log.Texts())
      if (line.rfind("Loading", 0) == 0 || line.find("State ") != std::string::npos) lines.push_back(line);
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(Rtp(), c.rtp);
  }
}

TEST_F(StateEventTest, TheEventOfItsOwnSaveNeverRevertsANewerChange) {
  SetRtp(true);
  ASSERT_TRUE(processing->StoreState());
  {
    std::lock_guard<std::mutex> lock(processing->SettingsMutex());
    // The file now holds rtp on with the old delay. If the event of that save loaded the file
    // again, the 7 would be lost.
    processing->Vars().settings.recovery.redundancy_delay = 7;  // not saved yet
  }
  processing->OnStorageFileEvent(2, "state.json");
  std::lock_guard<std::mutex> lock(processing->SettingsMutex());
  EXPECT_EQ(processing->Vars().settings.recovery.redundancy_delay, 7);
}

TEST_F(StateEventTest, OnFileChangedAsyncRunsTheHandlingOnTheHostEventThread) {
  std::thread::id handled_on;
  // The wrapper notes the thread before it runs the real handling, so the test can tell where the
  // work was done.
  processing->SetManualEventFactory([&](std::function<void()> callable) {
    return std::make_unique<ThreadManualEvent>(
        [&handled_on, callable] {
          handled_on = std::this_thread::get_id();
          callable();
        },
        true);
  });
  Put(StateTextWithRtp(true));
  processing->OnFileChanged_Async(2, "state.json");
  // Read straight after the call, so OnFileChanged_Async must not return before the other thread
  // has applied the file.
  EXPECT_TRUE(Rtp());
  EXPECT_NE(handled_on, std::this_thread::get_id());
  // A default id would mean that the wrapper never ran, which the check above alone would let
  // through.
  EXPECT_NE(handled_on, std::thread::id());
}

TEST_F(StateEventTest, OnFileChangedAsyncWithoutHostEventsRunsHere) {
  Put(StateTextWithRtp(true));
  // No event factory is set, so the handling must be complete when this call returns.
  processing->OnFileChanged_Async(1, "state.json");
  EXPECT_TRUE(Rtp());
}

TEST(FileEventRelay, GivesUpAfterTheLimitAndLateWorkFindsItsTaskAlive) {
  std::function<void()> late;
  const ManualEventFactory never = [&late](std::function<void()> callable) {
    // The copy is taken before the move below, which may leave `callable` empty.
    late = callable;
    return std::make_unique<ThreadManualEvent>(std::move(callable), false);
  };
  bool ran = false;
  // The event never fires, so the wait ends after 1 ms and the result is false with the task not
  // run.
  EXPECT_FALSE(RunOnManualEventThread(never, [&ran] { ran = true; }, std::chrono::milliseconds(1)));
  EXPECT_FALSE(ran);
  // RunOnManualEventThread has already returned, so the kept callable must own all it needs and
  // not refer to that call's locals.
  late();  // the host fires after all
  EXPECT_TRUE(ran);
}

}  // namespace
