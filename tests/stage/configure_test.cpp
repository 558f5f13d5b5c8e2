// Configure: encoder creation, the thread settings, the ten settings and the rate.
#include "encoder_standin/standin_test_api.h"
#include "processing/encoder_manager.h"
#include "stage_fixture.h"
#include "support/log_capture.h"

namespace {

using StageConfigure = StageTest;

// Returns the last matching call, or an empty string if no rate was sent. The comma after the 2
// keeps out other keys that begin with 2, such as 26.
std::string LastRateSent() {
  std::string last;
  for (const std::string& line : JournalWith("SetIntSetting(#1, 2, ")) last = line;
  return last;
}

TEST_F(StageConfigure, TheFirstUnfedChunkCapturesTheThreadAndAsksForARestartOnce) {
  FixThreadQueries(15, 0x0F);
  TestOwner owner(Tables().recording);
  owner.Chunk();  // no destination configured: the capture happens all the same
  EXPECT_TRUE(owner.TakeRestartRequest());
  // Were the thread queried again, the settings checked below would carry 1 and 3 instead of the
  // first answers, 15 and 0x0F = 15.
  FixThreadQueries(1, 0x3);  // a second query would be seen
  owner.Chunk();
  owner.Chunk();
  EXPECT_FALSE(owner.TakeRestartRequest());
  EXPECT_TRUE(StandinJournal().empty()) << "no encoder before the deferred start";

  LogCapture log;
  // Audio has arrived by now, so this pass creates the encoder and sends the captured values: key
  // 18 carries the affinity mask and key 17 the priority.
  owner.Apply([](CSettings& s) { s.targets.dests = {Dest(true)}; });
  EXPECT_EQ(JournalWith("SetIntSetting(#1, 18, "),
            std::vector<std::string>{"SetIntSetting(#1, 18, 15)"});
  EXPECT_EQ(JournalWith("SetIntSetting(#1, 17, "),
            std::vector<std::string>{"SetIntSetting(#1, 17, 15)"});
  EXPECT_TRUE(log.Contains("Setting CPU affinity mask to 0xf"));
  EXPECT_TRUE(log.Contains("Setting Prio Highest to 15"));
}

TEST_F(StageConfigure, ThreadSettingsAreSentOnlyWhenTheyDifferFromTheDefaults) {
  struct Case {
    std::int32_t priority;
    std::uint64_t mask;
    std::vector<std::string> calls;
    std::vector<std::string> lines;
  };
  // The mask and the priority are decided independently. A mask of 0 or of all ones is not sent,
  // nor are the priorities 2, 0 and -2. The setter takes 32 bits, so just the low half of a mask
  // goes out: 0x180000000 leaves 0x80000000, which reads as -2147483648, and 0x100000000 leaves 0.
  // The log line still shows the full 64 bits.
  const Case cases[] = {
      {15,
       0x0F,
       {"SetIntSetting(#1, 18, 15)", "SetIntSetting(#1, 17, 15)"},
       {"Setting CPU affinity mask to 0xf", "Setting Prio Highest to 15"}},
      {2, 0, {}, {}},
      {0, ~std::uint64_t{0}, {}, {}},
      {-2,
       0x180000000ull,
       {"SetIntSetting(#1, 18, -2147483648)"},
       {"Setting CPU affinity mask to 0x180000000"}},
      {3,
       0x100000000ull,
       {"SetIntSetting(#1, 18, 0)", "SetIntSetting(#1, 17, 3)"},
       {"Setting CPU affinity mask to 0x100000000", "Setting Prio Highest to 3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.priority << " " << c.mask);
    qrnlTestReset();
    auto encoder = std::make_shared<CEncoderInstance>(Tables().process);
    ASSERT_TRUE(encoder->Create());
    // Drops the calls made by Create, so the journal holds what ApplyThreadSettings sends and
    // nothing else.
    qrnlTestClearJournal();
    LogCapture log(LL_VERB4);
    CEncoderManager::ApplyThreadSettings(encoder, {c.priority, c.mask});
    EXPECT_EQ(StandinJournal(), c.calls);
    std::vector<std::string> lines;
    // Keeps the lines about settings and skips whatever else is logged at this level.
    for (const std::string& text : log.Texts())
      if (text.find("Setting ") != std::string::npos) lines.push_back(text);
    // Stops before the loop below can index past the end of the shorter list.
    ASSERT_EQ(lines.size(), c.lines.size());
    for (std::size_t i = 0; i < lines.size(); ++i)
      EXPECT_EQ(lines[i], c.lines[i]);
  }
}

TEST_F(StageConfigure, CreationOrderAndTheTenSettings) {
  FixThreadQueries(15, 0x0F);
  TestOwner owner(Tables().process);
  // No audio has arrived yet, so this pass just stores the settings; the chunk then asks for the
  // deferred start, and RunRestart creates the encoder.
  owner.Apply([](CSettings& s) { s.targets.dests = {Dest(true, "192.0.2.7", 9000)}; });
  owner.Chunk();
  LogCapture log;
  ASSERT_TRUE(owner.RunRestart());
  // The order matters as much as the values: the logger callback and thread settings come before
  // Initialize, the ten settings after it, then the destination, and the stream reset last.
  const std::vector<std::string> expected = {
      "CreateInstance() -> #1",
      "SetLoggerCallback(#1, set)",
      "SetIntSetting(#1, 18, 15)",
      "SetIntSetting(#1, 17, 15)",
      "Initialize(#1)",
      "SetIntSetting(#1, 0, 320)",
      "SetIntSetting(#1, 6, 3)",
      "SetBoolSetting(#1, 26, 0)",
      "SetIntSetting(#1, 3, 64)",
      "SetIntSetting(#1, 4, 4)",
      "SetFloatSetting(#1, 5, 0.5)",
      "SetFloatSetting(#1, 26, 0)",
      "SetFloatSetting(#1, 2, 1)",
      "SetBoolSetting(#1, 6, 0)",
      "SetIntSetting(#1, 2, 440000)",
      "AddDestination(#1, \"192.0.2.7\", \"9000\", 8, \"\", 1) -> 0",
      "ResetStream(#1)",
  };
  EXPECT_EQ(StandinJournal(), expected);
  EXPECT_EQ(log.CountContaining("Quarnel Encoder created"), 1u);
  EXPECT_FALSE(log.Contains("Creating Quarnel Encoder failed"));

  // A later pass reconfigures the same instance and sends the ten settings again.
  qrnlTestClearJournal();
  // With version 5, RTP and the partial key-frame interval take effect: bool key 26 becomes 1 and
  // float key 26 becomes 1.5. The rate also rises from 440000 to 445312.
  owner.Apply([](CSettings& s) {
    s.quality.version = 5;
    s.quality.rtp = true;
    s.recovery.partial_keyframe_interval = 1.5;
    s.recovery.keyframe_interval = 2.0;
  });
  const std::vector<std::string> version5 = {
      "SetIntSetting(#1, 0, 320)",    "SetIntSetting(#1, 6, 4)",   "SetBoolSetting(#1, 26, 1)",
      "SetIntSetting(#1, 3, 64)",     "SetIntSetting(#1, 4, 4)",   "SetFloatSetting(#1, 5, 2)",
      "SetFloatSetting(#1, 26, 1.5)", "SetFloatSetting(#1, 2, 1)", "SetBoolSetting(#1, 6, 0)",
      "SetIntSetting(#1, 2, 445312)",
  };
  EXPECT_EQ(SettingCalls(), version5);
  EXPECT_TRUE(JournalWith("CreateInstance").empty());

  // Version 4 ignores RTP and the partial key-frame interval.
  qrnlTestClearJournal();
  // RTP and the 1.5 interval are still set from the pass before, so the zeros below come from the
  // version alone, and the rate returns to 440000.
  owner.Apply([](CSettings& s) { s.quality.version = 4; });
  const std::vector<std::string> settings = SettingCalls();
  // The checks below pick settings by their position in the fixed order, so there must be exactly
  // ten.
  ASSERT_EQ(settings.size(), 10u);
  EXPECT_EQ(settings[2], "SetBoolSetting(#1, 26, 0)");
  EXPECT_EQ(settings[6], "SetFloatSetting(#1, 26, 0)");
  EXPECT_EQ(settings[9], "SetIntSetting(#1, 2, 440000)");
}

TEST_F(StageConfigure, TheRateOfAPassIsSentInThatPass) {
  struct Case {
    const char* name;
    std::function<void(CSettings&)> edit;
    const char* sent;
    std::int32_t shown;
  };
  // The expected rates fit bitrate * (1 + overhead / delay) + extra, times 1000 with the fraction
  // dropped. With delay 3 and overhead 1 that is 320 + 106.666 + 100 = 526.666, sent as 526666.
  // Delay 0 leaves out the overhead term: 320 + 100 = 420. Version 5 with RTP adds 1/64 to the
  // part before the extra: 340 * 65 / 64 + 100 = 445.3125. The status shows whole thousands, so
  // 526666 appears as 526.
  const Case cases[] = {
      {"defaults", [](CSettings&) {}, "SetIntSetting(#1, 2, 440000)", 440},
      {"version 5 with RTP",
       [](CSettings& s) {
         s.quality.version = 5;
         s.quality.rtp = true;
       },
       "SetIntSetting(#1, 2, 445312)", 445},
      {"bitrate 800", [](CSettings& s) { s.quality.bitrate = 800; }, "SetIntSetting(#1, 2, 950000)",
       950},
      {"delay 3, overhead 1",
       [](CSettings& s) {
         s.recovery.redundancy_delay = 3;
         s.recovery.redundancy_overhead = 1;
       },
       "SetIntSetting(#1, 2, 526666)", 526},
      // Single-precision products throughout: double arithmetic would give 4178666.
      {"bitrate 300, delay 9, overhead 101, extra 512",
       [](CSettings& s) {
         s.quality.bitrate = 300;
         s.recovery.redundancy_delay = 9;
         s.recovery.redundancy_overhead = 101;
         s.recovery.limit_extra_rate = 512;
       },
       "SetIntSetting(#1, 2, 4178667)", 4178},
      {"delay 0 ignores the overhead",
       [](CSettings& s) {
         s.recovery.redundancy_delay = 0;
         s.recovery.redundancy_overhead = 200;
       },
       "SetIntSetting(#1, 2, 420000)", 420},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qrnlTestReset();
    TestOwner owner(Tables().process);
    owner.StartRunning({Dest(true)});
    // Forgets the rate sent while starting, so LastRateSent can find a rate from the pass under
    // test alone.
    qrnlTestClearJournal();
    owner.Apply([&](CSettings& s) {
      // Starts from default settings so that a case depends on its own edit alone; this also
      // empties the destination list, which is why the destination is set again.
      s = CSettings();
      s.targets.dests = {Dest(true)};
      c.edit(s);
    });
    EXPECT_EQ(LastRateSent(), c.sent);
    EXPECT_EQ(owner.Refresh().recovery.limit_rate_vu, c.shown);
  }
}

TEST_F(StageConfigure, BeforeAudioNothingIsCreatedAndNothingLogged) {
  TestOwner owner(Tables().process);
  LogCapture log;
  owner.Apply([](CSettings& s) { s.targets.dests = {Dest(true)}; });
  EXPECT_TRUE(StandinJournal().empty());
  EXPECT_TRUE(log.Texts().empty());
  const CVuStatus vu = owner.Refresh();
  EXPECT_EQ(vu.quality.status, kWaitingAudio);
  // The rate is worked out from the settings even while no encoder exists.
  EXPECT_EQ(vu.recovery.limit_rate_vu, 440);
}

TEST_F(StageConfigure, AFailedCreationKeepsNoEncoderAndIsRetried) {
  TestOwner owner(Tables().process);
  owner.Apply([](CSettings& s) { s.targets.dests = {Dest(true)}; });
  owner.Chunk();
  // Set after the first pass and the chunk, so the failure hits the deferred start, the first
  // attempt to create the encoder.
  qrnlTestSetFailures(QRNL_TEST_FAIL_CREATE);
  {
    LogCapture log;
    ASSERT_TRUE(owner.RunRestart());
    EXPECT_EQ(log.CountContaining("Creating Quarnel Encoder failed"), 1u);
    EXPECT_EQ(log.Count(LL_ERROR), 1u);
    EXPECT_FALSE(log.Contains("Quarnel Encoder created"));
  }
  // Nothing reaches the library without a handle.
  EXPECT_TRUE(SettingCalls().empty());
  EXPECT_TRUE(JournalWith("AddDestination").empty());
  // A failed creation reports kCreating together with the error flag, which tells it from a stage
  // that is still waiting for audio.
  const CVuStatus failed = owner.Refresh();
  EXPECT_EQ(failed.quality.status, kCreating);
  EXPECT_TRUE(failed.quality.error);
  EXPECT_FALSE(failed.quality.active);

  qrnlTestSetFailures(0);
  qrnlTestClearJournal();
  // A settings change leaves the next attempt to the deferred start, which spaces them:
  // it must never wait for a library that takes long to refuse.
  owner.Apply([](CSettings& s) { s.quality.bitrate = 400; });
  // Creation would succeed by now, so the empty journal proves that the settings change made no
  // attempt.
  EXPECT_TRUE(JournalWith("CreateInstance").empty());
  EXPECT_EQ(owner.Refresh().quality.status, kCreating);
  LogCapture log;
  owner.StartStage();
  EXPECT_EQ(log.CountContaining("Quarnel Encoder created"), 1u);
  // One creation and one added destination: the attempt that succeeds also applies the
  // destinations set before the failure.
  EXPECT_EQ(JournalWith("CreateInstance").size(), 1u);
  EXPECT_EQ(JournalWith("AddDestination").size(), 1u);
  owner.Chunk();
  EXPECT_EQ(owner.Refresh().quality.status, kOk);
}

// Before audio the pass stays silent. Afterwards both the deferred start and a plain ApplySettings
// log the failure, which gives the two lines counted at the end.
TEST_F(StageConfigure, AMissingLibraryLogsAtEveryPassOnceAudioArrived) {
  TestOwner owner(Tables().missing);
  LogCapture log;
  owner.Apply([](CSettings& s) { s.targets.dests = {Dest(true)}; });
  EXPECT_FALSE(log.Contains("Creating Quarnel Encoder failed"));
  owner.Chunk();
  ASSERT_TRUE(owner.RunRestart());
  owner.ApplySettings();
  EXPECT_EQ(log.CountContaining("Creating Quarnel Encoder failed"), 2u);
}

}  // namespace
