// The stop signals after the first: a hangup is no second request (a terminal that
// closes sends two to a tool in the foreground of its shell), so the stop under way goes
// on and the first signal's exit status holds; a second SIGINT or SIGTERM ends a stop
// that hangs at once, by that signal. On Windows a second Ctrl-C ends it at once with
// Ctrl-C's exit status. A terminal of the standard streams that was closed is taken as
// its hangup, whichever comes first, the signal or the end of the input and the failed
// writes that its closing makes.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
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
  // What ends the process: the exit status the stop gives, or the second signal.
  const struct {
    const char* what;
    int first, second;
    int exit_status;  // when `killed_by` is 0
    int killed_by;
  } cases[] = {
      {"two hangups, as from a terminal that closed", SIGHUP, SIGHUP, 129, 0},
      {"a hangup during a stop by Ctrl-C", SIGINT, SIGHUP, 130, 0},
      {"Ctrl-C during a stop by a hangup", SIGHUP, SIGINT, 0, SIGINT},
      {"a termination during a stop by a hangup", SIGHUP, SIGTERM, 0, SIGTERM},
      {"a second Ctrl-C", SIGINT, SIGINT, 0, SIGINT},
  };
  for (const auto& c : cases) {
    if (c.killed_by != 0)
      EXPECT_EXIT(TwoStopSignals(c.first, c.second), testing::KilledBySignal(c.killed_by), "")
          << c.what;
    else
      EXPECT_EXIT(TwoStopSignals(c.first, c.second), testing::ExitedWithCode(c.exit_status), "")
          << c.what;
  }
}

// Standard input is a terminal, which is closed (its master end): the stop is the
// hangup's, with no signal at all. Exit 3 or 4 when a live terminal counted as a
// hangup or a closed one did not.
[[noreturn]] void ClosedTerminalOnStdin() {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) std::_Exit(2);
  const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
  if (terminal < 0 || dup2(terminal, 0) != 0) std::_Exit(2);
  hostplat::InstallInterruptHandler();
  if (hostplat::StopOrHangup()) std::_Exit(3);
  close(master);
  std::_Exit(hostplat::StopOrHangup() ? hostplat::InterruptExitCode() : 4);
}

TEST(StopSignalsConcurrent, AClosedTerminalIsTheHangupsStopBeforeItsSignalCame) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(ClosedTerminalOnStdin(), testing::ExitedWithCode(129), "");
}
#endif

}  // namespace
