#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "encoder_standin/standin_test_api.h"
#include "host/cloud_processing.h"
#include "host/host_services.h"
#include "log/thread_log_context.h"
#include "processing_fixture.h"
#include "support/fake_host_services.h"

namespace {

using Calls = std::vector<std::string>;

// A real instance attached to a fake host. The deferred-start timer is object #1 and
// the host-value event #2 of the first attach.
class AttachTest : public ProcessingTest {
 protected:
  // The host outlives its instances.
  ~AttachTest() override { processing.reset(); }

  void Attach() { ASSERT_TRUE(processing->AttachHost(services)); }

  // How many journal lines begin with `prefix`.
  static std::size_t Journaled(const std::string& prefix) {
    const std::vector<std::string> lines = StandinJournal();
    return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.rfind(prefix, 0) == 0;
    }));
  }

  FakeHostServices host;
  std::shared_ptr<CHostServices> services =
      std::make_shared<CHostServices>(host.Table(), host.Handle(), "inst");
};

TEST_F(AttachTest, AttachStartsTheTimerAndListensDetachUndoesIt) {
  Attach();
  EXPECT_EQ(host.Calls(), (Calls{"+0x48 1 -> #1", "+0x58 #1 10", "+0x70 -> #2"}));
  host.ClearCalls();
  processing->DetachHost();
  EXPECT_EQ(host.Calls(), (Calls{"+0x78 #2", "+0x50 #1"}));
  // Only the test's reference to the factory is left.
  EXPECT_EQ(services.use_count(), 1);
  host.ClearCalls();
  processing->DetachHost();
  EXPECT_TRUE(host.Calls().empty());
}

TEST_F(AttachTest, EncoderIsCreatedOnTheTimerThreadNotTheAudioThread) {
  Attach();
  unsigned audio_tag = 0;
  std::thread audio([&] {
    audio_tag = qrnlTestThreadTag();
    Chunk();
  });
  audio.join();
  unsigned timer_tag = 0;
  host.RunOnThreadOf(1, [&] { timer_tag = qrnlTestThreadTag(); });
  qrnlTestClearJournal();
  ASSERT_TRUE(host.Tick(1));
  const std::vector<std::string> lines = StandinJournal();
  const auto create = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
    return l.rfind("CreateInstance", 0) == 0;
  });
  ASSERT_NE(create, lines.end());
  const unsigned create_tag = qrnlTestJournalThread(static_cast<int>(create - lines.begin()));
  EXPECT_EQ(create_tag, timer_tag);
  EXPECT_NE(create_tag, audio_tag);
  EXPECT_TRUE(processing->GetOperatingState());
}

TEST_F(AttachTest, RequestsBeforeATickMergeIntoOneStart) {
  Attach();
  Chunk();
  processing->RaiseRestartRequest();
  qrnlTestClearJournal();
  ASSERT_TRUE(host.Tick(1));
  const std::size_t configured = StandinJournal().size();
  EXPECT_EQ(Journaled("CreateInstance"), 1u);
  ASSERT_TRUE(host.Tick(1));  // nothing pending: nothing done
  EXPECT_EQ(StandinJournal().size(), configured);
}

TEST_F(AttachTest, RequestRaisedBeforeTheAttachRunsAtTheFirstTick) {
  Chunk();
  ASSERT_FALSE(processing->GetOperatingState());
  Attach();
  EXPECT_FALSE(processing->GetOperatingState());
  ASSERT_TRUE(host.Tick(1));
  EXPECT_TRUE(processing->GetOperatingState());
  EXPECT_EQ(Journaled("CreateInstance"), 1u);
}

TEST_F(AttachTest, UnreadHostValueAtAttachSetsTheEventOnce) {
  processing->SetMetadataValue("enc.level", "3");
  Attach();
  host.WaitEvents();
  EXPECT_EQ(host.Count("+0x80"), 1u);
  EXPECT_EQ(host.EventFires(2), 1);
}

TEST_F(AttachTest, ReadHostValuesAtAttachSetNothingLaterChangesDo) {
  processing->SetMetadataValue("enc.level", "3");
  ASSERT_TRUE(processing->GetMetadataValue("level"));
  Attach();
  EXPECT_EQ(host.Count("+0x80"), 0u);
  processing->SetMetadataValue("enc.level", "4");
  host.WaitEvents();
  EXPECT_EQ(host.Count("+0x80"), 1u);
  EXPECT_EQ(host.EventFires(2), 1);
}

// A second attach without a detach would leave the first listener registered, and a
// later detach would remove only one of them.
TEST_F(AttachTest, AttachingTwiceKeepsOneListenerAndOneTimer) {
  Attach();
  Attach();
  EXPECT_EQ(host.Live(0x48), (std::vector<int>{3}));
  EXPECT_EQ(host.Live(0x70), (std::vector<int>{4}));
  host.ClearCalls();
  processing->SetMetadataValue("enc.level", "3");
  EXPECT_EQ(host.Calls(), (Calls{"+0x80 #4"}));
  processing->DetachHost();
  host.ClearCalls();
  processing->SetMetadataValue("enc.level", "4");
  EXPECT_TRUE(host.Calls().empty());
  EXPECT_EQ(processing->GetMetadataValue("level"), "4");
  EXPECT_TRUE(host.Live(0x48).empty());
  EXPECT_TRUE(host.Live(0x70).empty());
}

TEST_F(AttachTest, DestroyingAnAttachedInstanceDeletesTheHostObjects) {
  Attach();
  host.ClearCalls();
  processing.reset();
  EXPECT_EQ(host.Calls(), (Calls{"+0x78 #2", "+0x50 #1"}));
  EXPECT_EQ(services.use_count(), 1);
}

// The adapter exists without a host timer and passes the null object on, as the
// host's own entries expect to be called with what their create entry gave.
TEST_F(AttachTest, HostWithoutATimerStillListens) {
  host.FailCreate(0x48);
  Attach();
  EXPECT_EQ(host.Calls(), (Calls{"+0x48 1 -> null", "+0x58 null 10", "+0x70 -> #1"}));
  host.ClearCalls();
  processing->DetachHost();
  EXPECT_EQ(host.Calls(), (Calls{"+0x78 #1"}));
}

// The state-file watch, on an object whose storage names a directory.
class WatchedProcessing : public CCloudProcessing {
 public:
  WatchedProcessing(bool file_mode, std::filesystem::path base)
      : CCloudProcessing(file_mode, CPluginParameters()), base_(std::move(base)) {}
  CProcessStage* CreateStages(std::int32_t) override { return nullptr; }
  std::filesystem::path StorageBasePath() override { return base_; }
  void OnStorageFileEvent(int kind, const std::filesystem::path& path) override {
    events.push_back(std::to_string(kind) + " " + path.generic_string() + " " +
                     ThreadLogContextText());
  }

  std::vector<std::string> events;

 private:
  std::filesystem::path base_;
};

class StateWatchTest : public ::testing::Test {
 protected:
  FakeHostServices host;
  std::shared_ptr<CHostServices> services =
      std::make_shared<CHostServices>(host.Table(), host.Handle(), "inst");
};

TEST_F(StateWatchTest, DirectoryIsWatchedRecursivelyAndChangesReachTheStorage) {
  ThreadLogContextScope context("watched");
  WatchedProcessing processing(false, "states");
  processing.AttachHost(services);
  EXPECT_EQ(host.Count("+0xc0 \"states\" 1 -> #2"), 1u);
  const plugqrnl_wchar name[] = {u's', u't', u'a', u't', u'e', u'.', u'j', u's', u'o', u'n', 0};
  EXPECT_EQ(host.Notify(2, name), 1);
  EXPECT_EQ(host.Notify(4, name), 1);
  EXPECT_EQ(processing.events, (std::vector<std::string>{"2 state.json inst", "4 state.json inst"}));
  host.ClearCalls();
  processing.DetachHost();
  EXPECT_EQ(host.Calls(), (Calls{"+0x78 #3", "+0x50 #1", "+0xb8 #2"}));
}

TEST_F(StateWatchTest, NoWatchInFileModeOrWithoutABaseDirectory) {
  for (const auto& [file_mode, base] : {std::pair{true, "states"}, std::pair{false, ""}}) {
    WatchedProcessing processing(file_mode, base);
    processing.AttachHost(services);
    EXPECT_EQ(host.Count("+0xc0"), 0u) << file_mode;
    EXPECT_EQ(host.Count("+0xb0"), 0u) << file_mode;
  }
}

TEST_F(StateWatchTest, HostWithoutNotifierAttachesAllTheSame) {
  host.Remove(0xc0);
  host.Remove(0xb0);
  WatchedProcessing processing(false, "states");
  EXPECT_TRUE(processing.AttachHost(services));
  EXPECT_EQ(host.Calls(), (Calls{"+0x48 1 -> #1", "+0x58 #1 10", "+0x70 -> #2"}));
}

// Instances are detached, re-attached and destroyed while their timers fire, host
// values arrive and events fire on the host's threads. Every tick has a restart request
// to carry out, so the deferred start runs into the detach and the destruction: the
// sanitizer builds watch for a stage used after it was freed and for races.
class AttachConcurrent : public AttachTest {};

TEST_F(AttachConcurrent, DetachAndDestroyWhileTimersAndEventsFire) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  host.FreeRun(true);
  for (int round = 0; round < 30 && std::chrono::steady_clock::now() < give_up; ++round) {
    if (!processing) processing = std::make_unique<CMpxProcessing>(false, parameters, kFrames);
    Attach();
    std::atomic<bool> stop{false};
    std::thread audio([&] {
      while (!stop.load()) {
        Chunk();
        processing->RaiseRestartRequest();
      }
    });
    std::thread values([&] {
      for (int i = 0; !stop.load(); ++i) processing->SetMetadataValue("enc.level", std::to_string(i));
    });
    for (int cycle = 0; cycle < 3; ++cycle) {
      std::this_thread::yield();
      processing->DetachHost();
      Attach();
    }
    stop.store(true);
    audio.join();
    values.join();
    // The host stopped feeding audio; a last request and value are still in flight.
    processing->RaiseRestartRequest();
    processing->SetMetadataValue("enc.level", "last");
    if (round % 2 == 0) processing->DetachHost();
    processing.reset();
    EXPECT_TRUE(host.Live(0x48).empty());
    EXPECT_TRUE(host.Live(0x70).empty());
  }
  EXPECT_EQ(qrnlTestLiveInstances(), 0);
}

}  // namespace
