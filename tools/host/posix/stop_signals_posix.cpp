// The stop signals on POSIX systems. SIGINT, SIGTERM and SIGHUP are blocked in the thread
// that installs their handling, before the tool starts any other thread, so that every
// thread started later (the tools' own, the plug-in's, the encoder library's, those of
// the host services) inherits the block: none has a system call broken off by one
// (EINTR), and none takes one that another thread waits for. A thread of their own,
// "qrnl-stop", takes them with sigwait. The first one sets the flag and writes a byte
// into the wake pipe, which then stays readable: a wait that polls that pipe with what
// it waits for (json mode's stdin) ends at the stop whenever the stop comes, also in the
// moment before the wait began, which no flag looked at before the wait can cover. A
// wait that cannot poll that pipe (a write to standard output, a read) runs its call on
// a thread of its own and looks at the flag (errand_thread.h).
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

#include "stop_wake.h"
#include "tool_platform.h"

namespace hostplat {

namespace {

// The signal that asked for the stop, 0 until one came; only the first one counts.
std::atomic<int> g_signal{0};
std::atomic<int> g_taken{0};  // StopSignalsTaken
// The stop's wake pipe: read end, write end (both non-blocking). Set before the stop
// thread starts and never changed after.
int g_wake[2] = {-1, -1};
// Which of the standard descriptors were terminals at the start: once one hangs up it
// is no terminal any more as far as isatty can tell.
bool g_terminal[3] = {false, false, false};

sigset_t StopSignals() {
  sigset_t stops;
  sigemptyset(&stops);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, signal_number);
  return stops;
}

// What a stop signal does, wherever it is taken; only calls that are safe in a signal
// handler.
void TakeStop(int signal_number) {
  int none = 0;
  if (g_signal.compare_exchange_strong(none, signal_number)) {
    // One byte is all it ever holds: the write never waits and never fails for room.
    if (g_wake[1] >= 0) {
      const ssize_t written = write(g_wake[1], "", 1);
      static_cast<void>(written);
    }
    g_taken.fetch_add(1);
    return;
  }
  // A hangup is no second request: a terminal that closes sends it twice to a tool in the
  // foreground of its shell (the shell passes its own on, and the system sends one once
  // the shell is gone), and the stop under way must still save the state.
  if (signal_number == SIGHUP) {
    g_taken.fetch_add(1);
    return;
  }
  // A second SIGINT or SIGTERM ends a stop that hangs: the signal's default action,
  // delivered to this thread once it is no longer blocked here.
  signal(signal_number, SIG_DFL);
  raise(signal_number);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, signal_number);
  pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
}

// For a thread that unblocked the stop signals itself (none of the tools' does): the
// signal is taken there as on the stop thread.
extern "C" void OnStopSignal(int signal_number) {
  const int saved = errno;
  TakeStop(signal_number);
  errno = saved;
}

extern "C" void* TakeStopSignals(void*) {
  NameThisThread("qrnl-stop");
  const sigset_t stops = StopSignals();
  for (;;) {
    int signal_number = 0;
    if (sigwait(&stops, &signal_number) == 0) TakeStop(signal_number);
  }
}

}  // namespace

int StopWakeDescriptor() { return g_wake[0]; }

void InstallInterruptHandler() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int fd = 0; fd < 3; ++fd) g_terminal[fd] = isatty(fd) == 1;
  if (pipe2(g_wake, O_CLOEXEC | O_NONBLOCK) != 0) g_wake[0] = g_wake[1] = -1;
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal_number, &action, nullptr);
  KeepStopSignalsAway();
  pthread_attr_t attributes;
  pthread_t thread;
  const bool started = pthread_attr_init(&attributes) == 0 &&
                       pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) == 0 &&
                       pthread_create(&thread, &attributes, TakeStopSignals, nullptr) == 0;
  pthread_attr_destroy(&attributes);
  if (started) return;
  // No thread for them (the system refused one): this thread takes them in the handler.
  const sigset_t stops = StopSignals();
  pthread_sigmask(SIG_UNBLOCK, &stops, nullptr);
}

void KeepStopSignalsAway() {
  const sigset_t stops = StopSignals();
  pthread_sigmask(SIG_BLOCK, &stops, nullptr);
}

bool InterruptRequested() { return g_signal.load() != 0; }

bool StopOrHangup() {
  if (InterruptRequested()) return true;
  // A terminal that hung up answers every poll with POLLHUP; one that is alive never
  // does (the end of its input, Ctrl-D, is no hangup).
  pollfd terminals[3];
  nfds_t count = 0;
  for (int fd = 0; fd < 3; ++fd)
    if (g_terminal[fd]) terminals[count++] = {fd, 0, 0};
  if (count > 0 && poll(terminals, count, 0) > 0)
    for (nfds_t i = 0; i < count; ++i)
      if (terminals[i].revents & POLLHUP) {
        TakeStop(SIGHUP);
        break;
      }
  return InterruptRequested();
}

int InterruptExitCode() {
  const int signal_number = g_signal.load();
  return signal_number == 0 ? 0 : 128 + signal_number;
}

const char* InterruptName() {
  switch (g_signal.load()) {
    case 0: return "";
    case SIGINT: return "SIGINT (Ctrl-C)";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP (the terminal closed)";
    default: return "a signal";
  }
}

void InterruptHandled() {}

int StopSignalsTaken() { return g_taken.load(); }

void RaiseInterrupt() { kill(getpid(), SIGINT); }

}  // namespace hostplat
