#include <dlfcn.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>

#include "tool_platform.h"

namespace hostplat {

const char* const kPluginFileName = "plugqrnl.so";
const char* const kEncoderFileName = "libQuarnelEncoder.so";

void* OpenLibrary(const std::string& path, std::string& error) {
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* text = dlerror();
    error = text ? text : "unknown error";
  }
  return library;
}

void* LibrarySymbol(void* library, const char* name) { return dlsym(library, name); }

void* LoadedLibrarySymbol(const std::string& path, const char* name) {
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!library) return nullptr;
  void* symbol = dlsym(library, name);
  dlclose(library);  // drops only the reference NOLOAD took
  return symbol;
}

namespace {

// The signal that asked for the stop, 0 until one came; only the first one counts.
std::atomic<int> g_signal{0};

extern "C" void OnInterrupt(int signal_number) {
  int none = 0;
  if (g_signal.compare_exchange_strong(none, signal_number)) return;
  // A second one, whichever it is, ends a stop that hangs: the signal's default action,
  // once this handler returns (the signal is held until then). Both calls are safe in
  // a signal handler.
  signal(signal_number, SIG_DFL);
  raise(signal_number);
}

}  // namespace

void InstallInterruptHandler() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART, so that a read of stdin returns and json mode stops too.
  action.sa_flags = 0;
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal_number, &action, nullptr);
}

void KeepStopSignalsAway() {
  sigset_t stops;
  sigemptyset(&stops);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, signal_number);
  pthread_sigmask(SIG_BLOCK, &stops, nullptr);
}

bool InterruptRequested() { return g_signal.load() != 0; }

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

void LineBufferStdout() { std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ); }

void IgnoreWriteSignals() {
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

int WriteErrno(int runtime_errno) { return runtime_errno; }

bool StdoutIsTerminal() { return isatty(STDOUT_FILENO) != 0; }

std::size_t TerminalColumns() {
  winsize size{};
  if (!StdoutIsTerminal() || ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

}  // namespace hostplat
