// The stage's log lines: every line of a situation, with its level and its exact text
// (leading blanks included), and nothing else but the library's own lines.
#include <cmath>

#include "encoder_standin/standin_test_api.h"
#include "processing/encoder_manager.h"
#include "stage_fixture.h"
#include "support/fake_clock.h"
#include "support/log_capture.h"

namespace {

using StageLogLines = StageTest;

// The defaulted comparison covers level and text, so whole vectors of lines can be compared with
// one EXPECT_EQ.
struct Expected {
  LogLevel level;
  std::string text;
  bool operator==(const Expected&) const = default;
};

// GoogleTest finds this overload through the argument's namespace and uses it when a comparison
// fails. Without it the failure message would show the raw bytes of the struct.
void PrintTo(const Expected& line, std::ostream* os) {
  *os << "{" << line.level << ", \"" << line.text << "\"}";
}

struct Situation {
  const char* name;
  CEncoderLibrary* library;
  std::function<void(TestOwner&)> before;  // not captured
  std::function<void(TestOwner&)> action;  // captured at the most verbose level
  std::vector<Expected> lines;
};

// Applies the settings without sending audio, so no restart request is pending afterwards.
void OneDestinationOn(TestOwner& owner) {
  owner.Apply([](CSettings& s) { s.targets.dests = {Dest(true)}; });
}

// Leaves a restart request pending, which the captured action then carries out with RunRestart.
void AudioArrived(TestOwner& owner) {
  OneDestinationOn(owner);
  owner.Chunk();
}

// The deferred start meets a library that refuses to create the encoder.
void RefusedOnce(TestOwner& owner) {
  AudioArrived(owner);
  // The failure stays switched on after this function, so later starts are refused too until a row
  // clears it or the next reset does.
  qrnlTestSetFailures(QRNL_TEST_FAIL_CREATE);
  // True means that a request was pending and the start was tried. It does not mean that an
  // encoder exists, and here none does.
  ASSERT_TRUE(owner.RunRestart());
}

// Runs a table of situations, each on a fresh owner: "before" brings the stage to the starting
// point unseen, then "action" runs under a capture. The comparison is of complete lists, so a
// missing, extra or reordered line fails as well as a changed text.
TEST_F(StageLogLines, EachSituationLogsExactlyItsLines) {
  // These values reappear in the expected lines: priority 15 as "15" and mask 0x0F as "0xf".
  // Without them the texts would depend on the machine.
  FixThreadQueries(15, 0x0F);
  // One clock serves the whole table and runs on from row to row, so rows use relative advances
  // and must not count on an absolute time.
  FakeSteadyClock clock(50'000'000'000);
  const Situation situations[] = {
      {"the encoder is created",
       Tables().process,
       AudioArrived,
       [](TestOwner& owner) { ASSERT_TRUE(owner.RunRestart()); },
       {{LL_VERB4, "Setting CPU affinity mask to 0xf"},
        {LL_VERB4, "Setting Prio Highest to 15"},
        {LL_VERB3, "Quarnel Encoder created"}}},
      {"the library refuses the encoder",
       Tables().process,
       [](TestOwner& owner) {
         AudioArrived(owner);
         qrnlTestSetFailures(QRNL_TEST_FAIL_CREATE);
       },
       [](TestOwner& owner) { ASSERT_TRUE(owner.RunRestart()); },
       {{LL_WARN, "Failed to Create instance (library call)"},
        {LL_ERROR, "Creating Quarnel Encoder failed"}}},
      {"the library refuses again within a minute",
       Tables().process,
       RefusedOnce,
       [&clock](TestOwner& owner) {
         // One nanosecond short of the interval, a repeated refusal is still silent. The next row
         // advances by the full interval and gets the error line again, so the limit itself counts
         // as elapsed.
         clock.Advance(CEncoderManager::kCreateFailureLineIntervalNs - 1);
         // The start is called directly because the setup has already carried out the request
         // raised by the first chunk.
         owner.StartStage();
       },
       {}},
      {"the library refuses again a minute later",
       Tables().process,
       RefusedOnce,
       [&clock](TestOwner& owner) {
         // Only the error line returns after the interval. The library call warning that came with
         // the first refusal is not expected a second time.
         clock.Advance(CEncoderManager::kCreateFailureLineIntervalNs);
         owner.StartStage();
       },
       {{LL_ERROR, "Creating Quarnel Encoder failed"}}},
      {"the library creates the encoder after refusals",
       Tables().process,
       [](TestOwner& owner) {
         // This is the first refusal and the StartStage below is the second, which gives the "2
         // failed attempt(s)" in the expected text. Clearing the failure afterwards lets the
         // captured third start succeed.
         RefusedOnce(owner);
         owner.StartStage();
         qrnlTestSetFailures(0);
       },
       [](TestOwner& owner) { owner.StartStage(); },
       {{LL_VERB4, "Setting CPU affinity mask to 0xf"},
        {LL_VERB4, "Setting Prio Highest to 15"},
        {LL_VERB3, "Quarnel Encoder created"},
        {LL_INFO, "Creating Quarnel Encoder succeeded after 2 failed attempt(s)"}}},
      {"the library is missing",
       Tables().missing,
       AudioArrived,
       [](TestOwner& owner) { ASSERT_TRUE(owner.RunRestart()); },
       {{LL_ERROR, "Creating Quarnel Encoder failed"}}},
      {"interfaces listed without an encoder",
       Tables().process,
       OneDestinationOn,
       [](TestOwner& owner) { owner.Refresh(); },
       {{LL_VERB3, "Listed 2 network interface(s) without an encoder"}}},
      {"no temporary instance for the listing",
       Tables().process,
       [](TestOwner&) { qrnlTestSetFailures(QRNL_TEST_FAIL_CREATE); },
       [](TestOwner& owner) { owner.Refresh(); },
       {{LL_WARN, "Failed to Create instance (library call)"},
        {LL_WARN, "Could not create a temporary Quarnel instance to list network interfaces"}}},
      {"a running encoder is asked to re-scan",
       Tables().process,
       [](TestOwner& owner) { owner.StartRunning({Dest(true)}); },
       [](TestOwner& owner) { owner.Refresh(); },
       {{LL_VERB5, "Request network interfaces refresh"}}},
      {"an invalid chunk",
       Tables().process,
       [](TestOwner& owner) { owner.StartRunning({Dest(true)}); },
       [](TestOwner& owner) { owner.Chunk(std::nanf("")); },
       {{LL_WARN, " Got invalid process input -> injecting silence"}}},
      {"chunks, settings and status on a running encoder log nothing more",
       Tables().process,
       [](TestOwner& owner) {
         owner.StartRunning({Dest(true)});
         // The first refresh with a running encoder asks for a re-scan and logs it. Taking it
         // here, with the clock standing still, keeps that line out of the captured refresh.
         owner.Refresh();
       },
       [](TestOwner& owner) {
         owner.Chunk();
         owner.Apply([](CSettings& s) { s.quality.bitrate = 800; });
         owner.Chunk();
         owner.Refresh();
       },
       {}},
  };
  for (const Situation& s : situations) {
    SCOPED_TRACE(s.name);
    // The previous row's owner is already destroyed at this point, so its last calls are wiped
    // too, along with failures that row switched on.
    qrnlTestReset();
    TestOwner owner(s.library);
    s.before(owner);
    // Created after the setup on purpose: lines logged by the constructor and by "before" are not
    // part of the expected list.
    LogCapture log;
    s.action(owner);
    std::vector<Expected> got;
    for (const LogLine& line : log.Lines()) {
      // The library's own lines arrive from its logger thread, whenever it runs.
      if (line.text.rfind("QRNL Log", 0) == 0) continue;
      got.push_back({line.level, line.text});
    }
    EXPECT_EQ(got, s.lines);
  }
}

}  // namespace
