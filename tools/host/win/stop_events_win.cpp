// The stop on Windows: the console's events, which Windows hands to a handler on a
// thread of its own, never into a call another thread waits in. The first one sets the
// flag and the stop event; a wait that waits for that event with what it waits for
// (json mode's stdin) ends at the stop whenever the stop comes, also in the moment
// before the wait began, which no flag looked at before the wait can cover.
#include <windows.h>

#include <atomic>

#include "stop_event.h"
#include "tool_platform.h"

namespace hostplat {

namespace {

// The first console event that asked for the stop, as (event + 1) << 8 | the exit
// status of its POSIX counterpart; 0 until one came.
std::atomic<int> g_stop{0};
HANDLE g_stopped = nullptr;  // set at the first stop
HANDLE g_handled = nullptr;  // set once the orderly stop is done
std::atomic<int> g_taken{0};  // StopSignalsTaken

// Windows gives a handler of these events a few seconds, then ends the process.
constexpr DWORD kLastEventWaitMs = 4500;

BOOL WINAPI OnConsoleEvent(DWORD event) {
  const int code = event == CTRL_CLOSE_EVENT                                      ? 129
                   : event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT ? 143
                                                                                  : 130;
  int none = 0;
  const bool first = g_stop.compare_exchange_strong(none, static_cast<int>(event + 1) << 8 | code);
  if (first && g_stopped) SetEvent(g_stopped);
  // The console's closing is no second request, as a hangup is not on POSIX: the stop
  // under way goes on for as long as Windows lets it.
  if (!first && event != CTRL_CLOSE_EVENT) {
    // A second one of the others ends a stop that hangs, at once and with its own exit
    // status, as a second signal does on POSIX: no code of the process's end runs (the
    // default handler's ExitProcess would run it, and report 0 under wine).
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
    return TRUE;
  }
  g_taken.fetch_add(1);
  // The process ends when this returns from one of the last three: wait for the stop.
  if (code != 130 && g_handled) WaitForSingleObject(g_handled, kLastEventWaitMs);
  return TRUE;
}

}  // namespace

HANDLE StopEvent() { return g_stopped; }

void InstallInterruptHandler() {
  if (!g_stopped) g_stopped = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!g_handled) g_handled = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

// Console events come on a thread of their own, never into a call another thread waits in.
void KeepStopSignalsAway() {}

bool InterruptRequested() { return g_stop.load() != 0; }

bool StopOrHangup() { return InterruptRequested(); }

int InterruptExitCode() { return g_stop.load() & 0xff; }

const char* InterruptName() {
  const int stop = g_stop.load();
  if (stop == 0) return "";
  switch (static_cast<DWORD>(stop >> 8) - 1) {
    case CTRL_C_EVENT: return "Ctrl-C";
    case CTRL_BREAK_EVENT: return "Ctrl-Break";
    case CTRL_CLOSE_EVENT: return "the console's closing";
    case CTRL_LOGOFF_EVENT: return "logoff";
    default: return "shutdown";
  }
}

void InterruptHandled() {
  if (g_handled) SetEvent(g_handled);
}

int StopSignalsTaken() { return g_taken.load(); }

void RaiseInterrupt() { OnConsoleEvent(CTRL_C_EVENT); }

}  // namespace hostplat
