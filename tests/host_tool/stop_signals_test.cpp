// The stop signals after the first: a hangup is no second request (a terminal that
// closes sends two to a tool in the foreground of its shell), so the stop under way goes
// on and the first signal's exit status holds; a second SIGINT or SIGTERM ends a stop
// that hangs at once, by that signal. On Windows a second Ctrl-C ends it at once with
// Ctrl-C's exit status.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <unistd.h>
#endif

#include <cstdlib>

#include "support/hang_guard.h"
#include "tool_platform.h"

namespace {

constexpr int kStillRunning = 90;  // the second signal did not end the process in time

#ifdef _WIN32
[[noreturn]] void TwoCtrlCs() {
  hostplat::InstallInterruptHandler();
  hostplat::RaiseInterrupt();
  if (!hostplat::InterruptRequested()) std::_Exit(2);
  hostplat::RaiseInterrupt();
  std::_Exit(kStillRunning);
}

TEST(StopSignalsConcurrent, ASecondCtrlCEndsTheProcessAtOnceWithItsStatus) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(TwoCtrlCs(), testing::ExitedWithCode(130), "");
}
#else

// Sends `first`, then, once it was taken, `second`. Ends the process with the stop's
// exit status once the second was taken too, unless that one ended the process.
[[noreturn]] void TwoStopSignals(int first, int second) {
  hostplat::InstallInterruptHandler();
  kill(getpid(), first);
  if (!HoldsWithin(kHangDeadline, [] { return hostplat::StopSignalsTaken() == 1; })) std::_Exit(2);
  kill(getpid(), second);
  if (!HoldsWithin(kHangDeadline, [] { return hostplat::StopSignalsTaken() == 2; }))
    std::_Exit(kStillRunning);
  std::_Exit(hostplat::InterruptExitCode());
}

TEST(StopSignalsConcurrent, AHangupIsNoSecondStopButASecondInterruptOrTerminationEndsAtOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    const char* what;
    int first, second;
    testing::ExitedWithCode exited;  // unused when `killed_by` is set
    int killed_by;
  } cases[] = {
      {"two hangups, as from a terminal that closed", SIGHUP, SIGHUP, testing::ExitedWithCode(129),
       0},
      {"a hangup during a stop by Ctrl-C", SIGINT, SIGHUP, testing::ExitedWithCode(130), 0},
      {"Ctrl-C during a stop by a hangup", SIGHUP, SIGINT, testing::ExitedWithCode(0), SIGINT},
      {"a termination during a stop by a hangup", SIGHUP, SIGTERM, testing::ExitedWithCode(0),
       SIGTERM},
      {"a second Ctrl-C", SIGINT, SIGINT, testing::ExitedWithCode(0), SIGINT},
  };
  for (const auto& c : cases) {
    if (c.killed_by != 0)
      EXPECT_EXIT(TwoStopSignals(c.first, c.second), testing::KilledBySignal(c.killed_by), "")
          << c.what;
    else
      EXPECT_EXIT(TwoStopSignals(c.first, c.second), c.exited, "") << c.what;
  }
}

#endif

}  // namespace
