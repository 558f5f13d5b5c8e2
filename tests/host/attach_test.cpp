#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "encoder_standin/standin_test_api.h"
#include "host/cloud_processing.h"
#include "host/host_services.h"
#include "log/thread_log_context.h"
#include "processing_fixture.h"
#include "state_fixture.h"
#include "storage/preset_provider_directory.h"
#include "support/fake_host_services.h"
#include "support/hang_guard.h"
#include "support/held_calls.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "support/udp_receiver.h"

namespace {

using Calls = std::vector<std::string>;

// The encoder's part of a "get" answer while no encoder could be made, and once one runs.
constexpr const char* kCreatingWithError =
    R"("status":"Creating","lib_version":"1.0.0-standin","error":true)";
constexpr const char* kRunning = R"("status":"OK","lib_version":"1.0.0-standin","error":false)";

constexpr const char* kRefusedText = "Encoder refused the destination (queue full?)";

// How long a library that takes a while to refuse takes, in the tests below.
constexpr std::int64_t kSlowRefusalNs = 3'000'000'000;

// A real instance attached to a fake host. The deferred-start timer is object #1 and
// the host-value event #2 of the first attach.
class AttachTest : public ProcessingTest {
 protected:
  // The host outlives its instances.
  ~AttachTest() override { processing.reset(); }

  void Attach() { ASSERT_TRUE(processing->AttachHost(services)); }

  // Sets destination 0 on, to the receiver's port.
  void DestinationTo(const UdpReceiver& rx) {
    ASSERT_EQ(
        Ask(a, R"({"set":{"settings":{"targets":{"dests":[{"on":true,"host":"127.0.0.1","port":)" +
                   std::to_string(rx.Port()) + "}]}}}}"),
        R"({"OK":{"command":"set"}})");
  }
  // How many journal lines begin with `call` while `step` runs.
  static std::size_t CallsDuring(const std::string& call, const std::function<void()>& step) {
    qrnlTestClearJournal();
    step();
    return StandinJournalCount(call);
  }
  // A chunk, then one tick of the deferred-start timer on its thread.
  void ChunkAndTick() {
    Chunk();
    ASSERT_TRUE(host.Tick(1));
  }
  // A chunk, then a tick whose library call of `kind` (QRNL_TEST_HOLD_*) the stand-in
  // holds while `meanwhile` runs; the call goes on at the end, and the tick ends.
  void HeldTick(unsigned kind, const std::function<void()>& meanwhile) {
    qrnlTestHoldCalls(kind);
    Chunk();
    HeldWork tick([this] { EXPECT_TRUE(host.Tick(1)); });
    ASSERT_TRUE(CallsHeld(1));
    meanwhile();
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

// The library refuses to create the encoder for a while (no resources yet, a network
// that is not up). With no settings change, the timer tries again once a second while
// audio arrives, and the stream starts at the first attempt after the library works.
TEST_F(AttachTest, ARefusedCreateIsTriedAgainOnceASecondWhileAudioArrives) {
  UdpReceiver rx;
  ASSERT_TRUE(rx.IsOpen());
  ASSERT_EQ(Ask(a, R"({"set":{"settings":{"targets":{"dests":[{"on":true,"host":"127.0.0.1","port":)" +
                       std::to_string(rx.Port()) + "}]}}}}"),
            R"({"OK":{"command":"set"}})");
  Attach();
  qrnlTestSetFailures(QRNL_TEST_FAIL_CREATE);
  LogCapture log(LL_ERROR);
  // The attempts each step makes.
  auto attempts = [](const std::function<void()>& step) {
    return CallsDuring("CreateInstance", step);
  };
  auto chunk_and_tick = [this] {
    Chunk();
    ASSERT_TRUE(host.Tick(1));
  };
  EXPECT_EQ(attempts(chunk_and_tick), 1u);  // the deferred start, refused
  EXPECT_NE(Ask(a, R"({"get":{"vu":null}})").find(kCreatingWithError), std::string::npos);

  clock.Advance(CCloudProcessing::kRetryIntervalNs - 1);
  EXPECT_EQ(attempts(chunk_and_tick), 0u);
  clock.Advance(1);
  EXPECT_EQ(attempts([&] {
              chunk_and_tick();
              ASSERT_TRUE(host.Tick(1));
            }),
            1u);
  // Without audio since that attempt, none more, however long it takes.
  clock.Advance(10 * CCloudProcessing::kRetryIntervalNs);
  EXPECT_EQ(attempts([&] { ASSERT_TRUE(host.Tick(1)); }), 0u);
  EXPECT_EQ(log.CountContaining("Creating Quarnel Encoder failed"), 1u);

  qrnlTestSetFailures(0);
  EXPECT_EQ(attempts(chunk_and_tick), 1u);
  Chunk();  // adopts the encoder and feeds it
  const std::optional<std::vector<unsigned char>> datagram = rx.Receive();
  ASSERT_TRUE(datagram.has_value());
  EXPECT_TRUE(ParseStandinDatagram(*datagram).has_value());
  EXPECT_NE(Ask(a, R"({"get":{"vu":null}})").find(kRunning), std::string::npos);
  EXPECT_TRUE(processing->GetOperatingState());
}

// A library that takes a while to refuse the encoder (a connection or a name lookup
// that times out): the attempt holds none of the settings, so clients are answered
// while it runs; the next retry counts from its end; and a restart asked for
// meanwhile follows it at once, not spaced like a retry.
TEST_F(AttachTest, ASlowRefusalHoldsNoSettingsAndTheNextRetryCountsFromItsEnd) {
  ASSERT_EQ(
      Ask(a, R"({"set":{"settings":{"targets":{"dests":[{"on":true,"host":"192.0.2.1"}]}}}})"),
      R"({"OK":{"command":"set"}})");
  Attach();
  Ask(a, R"({"get":null})");  // lists the interfaces, once, through a temporary instance
  qrnlTestSetFailures(QRNL_TEST_FAIL_CREATE);
  HeldTick(QRNL_TEST_HOLD_CREATE, [this] {
    clock.Advance(kSlowRefusalNs);
    std::string got, set;
    EXPECT_TRUE(FinishesWithin(
        kHangDeadline,
        [&] {
          got = Ask(b, R"({"get":{"vu":null}})");
          set = Ask(b, R"({"set":{"settings":{"quality":{"bitrate":"400"}}}})");
        },
        [] { qrnlTestHoldCalls(0); }))
        << "a client waited for the attempt in the library";
    EXPECT_EQ(qrnlTestHeldCalls(), 1);  // answered while the attempt was still there
    EXPECT_NE(got.find(kCreatingWithError), std::string::npos);
    EXPECT_EQ(set, R"({"OK":{"command":"set"}})");
  });
  auto attempts = [this] { return CallsDuring("CreateInstance", [this] { ChunkAndTick(); }); };
  EXPECT_EQ(attempts(), 0u);  // 3 s after the start, but only just after the end
  clock.Advance(CCloudProcessing::kRetryIntervalNs - 1);
  EXPECT_EQ(attempts(), 0u);
  clock.Advance(1);
  EXPECT_EQ(attempts(), 1u);

  clock.Advance(CCloudProcessing::kRetryIntervalNs);
  HeldTick(QRNL_TEST_HOLD_CREATE, [this] { processing->RaiseRestartRequest(); });
  EXPECT_EQ(attempts(), 1u);
  EXPECT_EQ(attempts(), 0u);
}

// A host whose timer ticks overlap (a thread pool): the ticks that come while an attempt
// is in the library return at once, whatever they find pending or due, and a stop waits
// for that one attempt alone.
TEST_F(AttachTest, OverlappingTicksWaitForNoAttemptAndAStopOnlyForTheOneInFlight) {
  Attach();
  Ask(a, R"({"get":null})");
  qrnlTestSetFailures(QRNL_TEST_FAIL_CREATE);
  qrnlTestHoldCalls(QRNL_TEST_HOLD_CREATE);
  qrnlTestClearJournal();
  Chunk();
  ASSERT_TRUE(host.TickAside(1));
  ASSERT_TRUE(CallsHeld(1));
  clock.Advance(3 * kSlowRefusalNs);
  for (int i = 0; i < 8; ++i) {
    Chunk();
    processing->RaiseRestartRequest();
    ASSERT_TRUE(host.TickAside(1));
  }
  EXPECT_TRUE(host.WaitTicksAside(1, 1, kHangDeadline)) << "a tick waited for the one in flight";
  {
    HeldWork stop([this] { processing->DetachHost(); });
  }
  EXPECT_EQ(StandinJournalCount("CreateInstance"), 1u);
  EXPECT_TRUE(host.Live(0x48).empty());
}

// A destination that the library refuses at the start (a host name that does not resolve
// yet) is added again on the timer while audio arrives, with no settings change, and
// spaced as the creates are: after an add that held the settings for 3 s, nine times
// as long. The log says the first refusal, then at most one line a minute, and when
// the library took it.
TEST_F(AttachTest, ARefusedDestinationIsTriedAgainUntilTheLibraryTakesIt) {
  UdpReceiver rx;
  ASSERT_TRUE(rx.IsOpen());
  DestinationTo(rx);
  Attach();
  qrnlTestSetFailures(QRNL_TEST_REFUSE_ADD);
  LogCapture log(LL_INFO);
  const std::string refused_line =
      "Encoder refused the destination 127.0.0.1:" + std::to_string(rx.Port());
  auto adds = [this] { return CallsDuring("AddDestination", [this] { ChunkAndTick(); }); };
  EXPECT_EQ(adds(), 1u);  // the deferred start makes the encoder; the library refuses
  EXPECT_NE(Ask(a, R"({"get":{"vu":null}})").find(kRefusedText), std::string::npos);
  EXPECT_EQ(adds(), 0u);
  clock.Advance(CCloudProcessing::kRetryIntervalNs);

  HeldTick(QRNL_TEST_HOLD_ADD, [this] { clock.Advance(kSlowRefusalNs); });
  constexpr std::int64_t kSpaced = (CCloudProcessing::kRetrySettingsShare - 1) * kSlowRefusalNs;
  clock.Advance(kSpaced - 1);
  EXPECT_EQ(adds(), 0u);
  clock.Advance(1);
  EXPECT_EQ(adds(), 1u);
  EXPECT_EQ(log.CountContaining(refused_line), 1u);
  clock.Advance(60'000'000'000);
  EXPECT_EQ(adds(), 1u);
  EXPECT_EQ(log.CountContaining(refused_line), 2u);
  EXPECT_NE(Ask(a, R"({"get":{"vu":null}})").find(kRefusedText), std::string::npos);

  qrnlTestSetFailures(0);
  clock.Advance(CCloudProcessing::kRetryIntervalNs);
  EXPECT_EQ(adds(), 1u);
  EXPECT_EQ(log.CountContaining("Encoder added the destination 127.0.0.1:" +
                                std::to_string(rx.Port()) + " after 4 refusal(s)"),
            1u);
  Chunk();
  const std::optional<std::vector<unsigned char>> datagram = rx.Receive();
  ASSERT_TRUE(datagram.has_value());
  EXPECT_TRUE(ParseStandinDatagram(*datagram).has_value());
  EXPECT_EQ(Ask(a, R"({"get":{"vu":null}})").find(kRefusedText), std::string::npos);
  clock.Advance(10 * CCloudProcessing::kRetryIntervalNs);
  EXPECT_EQ(adds(), 0u);  // nothing left to retry
}

// Stopped while a retry is due: the timer is gone, no attempt follows, nothing is left.
TEST_F(AttachTest, AStopWhileARetryIsDueLeavesNoEncoder) {
  Attach();
  qrnlTestSetFailures(QRNL_TEST_FAIL_CREATE);
  Chunk();
  ASSERT_TRUE(host.Tick(1));
  Chunk();
  clock.Advance(CCloudProcessing::kRetryIntervalNs);
  processing->DetachHost();
  qrnlTestSetFailures(0);
  qrnlTestClearJournal();
  Chunk();
  processing.reset();
  EXPECT_EQ(StandinJournalCount("CreateInstance"), 0u);
  EXPECT_EQ(qrnlTestLiveInstances(), 0);
}

TEST_F(AttachTest, RequestsBeforeATickMergeIntoOneStart) {
  Attach();
  Chunk();
  processing->RaiseRestartRequest();
  qrnlTestClearJournal();
  ASSERT_TRUE(host.Tick(1));
  const std::size_t configured = StandinJournal().size();
  EXPECT_EQ(StandinJournalCount("CreateInstance"), 1u);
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
  EXPECT_EQ(StandinJournalCount("CreateInstance"), 1u);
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

// A create entry that gives null: the attach goes on without that object, says so once,
// and never hands the null object back (the fake host fails the test on one). A host
// value set before the attach and one after would each set the event.
TEST_F(AttachTest, CreatesTheHostRefusesAreLeftOutAndNeverCalled) {
  struct Case {
    std::vector<std::size_t> failing;
    Calls attach;
    std::vector<std::string> lines;
    Calls after;  // a second value, audio, detach and destruction
  };
  const Case cases[] = {
      {{0x48},
       {"+0x48 1 -> null", "+0x70 -> #1", "+0x80 #1"},
       {"Creating a host timer failed"},
       {"+0x80 #1", "+0x78 #1"}},
      {{0x70},
       {"+0x48 1 -> #1", "+0x58 #1 10", "+0x70 -> null"},
       {"Creating a host manual event failed"},
       {"+0x50 #1"}},
      {{0x48, 0x70},
       {"+0x48 1 -> null", "+0x70 -> null"},
       {"Creating a host timer failed", "Creating a host manual event failed"},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.failing));
    FakeHostServices failing_host;
    for (std::size_t offset : c.failing) failing_host.FailCreate(offset);
    auto failing_services =
        std::make_shared<CHostServices>(failing_host.Table(), failing_host.Handle(), "inst");
    processing = std::make_unique<CMpxProcessing>(false, parameters, kFrames);
    processing->SetMetadataValue("enc.level", "3");
    LogCapture log(LL_ERROR);
    ASSERT_TRUE(processing->AttachHost(failing_services));
    failing_host.WaitEvents();
    EXPECT_EQ(failing_host.Calls(), c.attach);
    EXPECT_EQ(log.Texts(), c.lines);

    failing_host.ClearCalls();
    processing->SetMetadataValue("enc.level", "4");
    EXPECT_EQ(processing->GetMetadataValue("level"), "4");
    Chunk();
    processing->DetachHost();
    processing.reset();
    EXPECT_EQ(failing_host.Calls(), c.after);
    EXPECT_EQ(log.Texts(), c.lines);
  }
}

// The state-file watch over the storage provider of a real instance.
class StateWatchTest : public StateTest {
 protected:
  ~StateWatchTest() override { processing.reset(); }  // the host outlives its instances

  std::shared_ptr<CPreset_Provider_Directory> Directory() {
    auto provider = std::make_shared<CPreset_Provider_Directory>();
    EXPECT_TRUE(OpenStateDirectory(*provider, dir.path()));
    return provider;
  }
  void Put(const std::string& text) {
    std::ofstream(dir.path() / "state.json", std::ios::binary) << text;
  }

  TempDir dir;
  FakeHostServices host;
  std::shared_ptr<CHostServices> services =
      std::make_shared<CHostServices>(host.Table(), host.Handle(), "inst");
};

TEST_F(StateWatchTest, DirectoryIsWatchedAndAChangeOnDiskReachesTheSettings) {
  std::shared_ptr<CPreset_Provider_Directory> provider = Directory();
  Create(provider);
  Put(StateTextWithRtp(false));
  ASSERT_TRUE(processing->RestoreState());
  ASSERT_FALSE(Rtp());
  ASSERT_TRUE(processing->AttachHost(services));
  const std::u8string base = provider->BasePath().u8string();
  EXPECT_EQ(host.Count("+0xc0 \"" + std::string(base.begin(), base.end()) + "\" 1 -> #2"), 1u);

  Put(StateTextWithRtp(true));
  const PluginWChar name[] = {u's', u't', u'a', u't', u'e', u'.', u'j', u's', u'o', u'n', 0};
  EXPECT_EQ(host.Notify(2, name), 1);
  EXPECT_TRUE(Rtp());

  host.ClearCalls();
  processing->DetachHost();
  EXPECT_EQ(host.Calls(), (Calls{"+0x78 #3", "+0x50 #1", "+0xb8 #2"}));
}

TEST_F(StateWatchTest, NoWatchOverMemoryNorInFileMode) {
  Create();  // the memory provider
  ASSERT_TRUE(processing->AttachHost(services));
  processing = std::make_unique<CMpxProcessing>(true, parameters, 256);
  processing->SetStorageProvider(Directory());
  ASSERT_TRUE(processing->AttachHost(services));
  EXPECT_EQ(host.Count("+0xc0"), 0u);
  EXPECT_EQ(host.Count("+0xb0"), 0u);
}

TEST_F(StateWatchTest, HostWithoutNotifierAttachesAllTheSame) {
  host.Remove(0xc0);
  host.Remove(0xb0);
  Create(Directory());
  EXPECT_TRUE(processing->AttachHost(services));
  EXPECT_EQ(host.Calls(), (Calls{"+0x48 1 -> #1", "+0x58 #1 10", "+0x70 -> #2"}));
}

// A host that gives no event for the hand-over: the change is taken over at once on the
// calling thread, not lost after a wait for an event that never fires.
TEST_F(StateWatchTest, HandOverWithoutAHostEventRunsAtOnce) {
  std::shared_ptr<CPreset_Provider_Directory> provider = Directory();
  Create(provider);
  Put(StateTextWithRtp(false));
  ASSERT_TRUE(processing->RestoreState());
  host.FailCreate(0x70);
  ASSERT_TRUE(processing->AttachHost(services));
  LogCapture log(LL_ERROR);
  Put(StateTextWithRtp(true));
  processing->OnFileChanged_Async(2, "state.json");
  EXPECT_TRUE(Rtp());
  EXPECT_EQ(log.Texts(), (std::vector<std::string>{"Creating a host manual event failed"}));
}

// While attached, a change handed over to a host event thread runs on one of the
// host's manual events; detached, it runs on the calling thread.
TEST_F(StateWatchTest, HandOverUsesTheHostsEventsWhileAttached) {
  std::shared_ptr<CPreset_Provider_Directory> provider = Directory();
  Create(provider);
  Put(StateTextWithRtp(false));
  ASSERT_TRUE(processing->RestoreState());
  ASSERT_TRUE(processing->AttachHost(services));
  host.ClearCalls();
  Put(StateTextWithRtp(true));
  processing->OnFileChanged_Async(2, "state.json");
  EXPECT_TRUE(Rtp());
  EXPECT_EQ(host.Count("+0x70"), 1u);
  EXPECT_EQ(host.Count("+0x78"), 1u);
  processing->DetachHost();
  host.ClearCalls();
  Put(StateTextWithRtp(false));
  processing->OnFileChanged_Async(2, "state.json");
  EXPECT_FALSE(Rtp());
  EXPECT_TRUE(host.Calls().empty());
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

// Retries on the free-running timer and on ticks that overlap it, beside the audio
// thread and a client that changes settings: the sanitizer builds watch the deferred
// start in flight, the creation outside the locks and the failure bookkeeping, and in
// the end exactly one encoder exists and sends to its destination.
TEST_F(AttachConcurrent, RetriesBesideAudioAndSettingsChangesMakeOneEncoder) {
  ASSERT_EQ(Ask(a, R"({"set":{"settings":{"targets":{"dests":[{"on":true,"host":"192.0.2.1"}]}}}})"),
            R"({"OK":{"command":"set"}})");
  Attach();
  qrnlTestSetFailures(QRNL_TEST_FAIL_CREATE | QRNL_TEST_REFUSE_ADD);
  host.FreeRun(true);
  std::atomic<bool> stop{false};
  std::thread audio([&] {
    while (!stop.load()) Chunk();
  });
  std::thread settings([&] {
    for (int i = 0; !stop.load(); ++i)
      Ask(b, i % 2 ? R"({"set":{"settings":{"quality":{"bitrate":"400"}}}})"
                   : R"({"set":{"settings":{"quality":{"bitrate":"320"}}}})");
  });
  int overlapping = 0;  // each one a thread until the timer goes
  auto run_for = [&](std::chrono::milliseconds span, const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + span;
    while (std::chrono::steady_clock::now() < end && !done()) {
      clock.Advance(CCloudProcessing::kRetryIntervalNs);
      if (overlapping < 200 && host.TickAside(1)) ++overlapping;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  run_for(std::chrono::milliseconds(50), [] { return false; });
  qrnlTestSetFailures(0);
  bool running = false;
  run_for(std::chrono::seconds(10), [&] {
    const std::string status = Ask(a, R"({"get":{"vu":null}})");
    running = status.find(kRunning) != std::string::npos &&
              status.find(kRefusedText) == std::string::npos;
    return running;
  });
  stop.store(true);
  audio.join();
  settings.join();
  EXPECT_TRUE(running);
  EXPECT_EQ(qrnlTestLiveInstances(), 1);
  processing.reset();
  EXPECT_EQ(qrnlTestLiveInstances(), 0);
}

}  // namespace
