#include <io.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "tool_platform.h"
#include "win/wide_text.h"

namespace hostplat {

const char* const kPluginFileName = "plugqrnl.dll";
const char* const kEncoderFileName = "QuarnelEncoder.dll";

namespace {

// The first console event that asked for the stop, as (event + 1) << 8 | the exit
// status of its POSIX counterpart; 0 until one came.
std::atomic<int> g_stop{0};
HANDLE g_handled = nullptr;  // set once the orderly stop is done

// Windows gives a handler of these events a few seconds, then ends the process.
constexpr DWORD kLastEventWaitMs = 4500;

BOOL WINAPI OnConsoleEvent(DWORD event) {
  const int code = event == CTRL_CLOSE_EVENT                                      ? 129
                   : event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT ? 143
                                                                                  : 130;
  int none = 0;
  const bool first = g_stop.compare_exchange_strong(none, static_cast<int>(event + 1) << 8 | code);
  // A second event, of any kind, goes on to the default handler, which ends the process
  // at once, as a second signal does on POSIX: it ends a stop that hangs.
  if (!first) return FALSE;
  // The process ends when this returns from one of the last three: wait for the stop.
  if (code != 130 && g_handled) WaitForSingleObject(g_handled, kLastEventWaitMs);
  return TRUE;
}

}  // namespace

void* OpenLibrary(const std::string& path, std::string& error) {
  // The plug-in's own folder is searched for its dependencies, as a host does.
  HMODULE library = LoadLibraryExW(Wide(path).c_str(), nullptr,
                                   LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  if (!library) error = SystemErrorText(GetLastError());
  return reinterpret_cast<void*>(library);
}

void* LibrarySymbol(void* library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void* LoadedLibrarySymbol(const std::string& path, const char* name) {
  HMODULE library = GetModuleHandleW(Wide(path).c_str());
  return library ? LibrarySymbol(library, name) : nullptr;
}

void InstallInterruptHandler() {
  if (!g_handled) g_handled = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

// Console events come on a thread of their own, never into a call another thread waits in.
void KeepStopSignalsAway() {}

bool InterruptRequested() { return g_stop.load() != 0; }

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

// The Windows C runtime takes _IOLBF for full buffering: without a buffer every
// printf reaches the file or pipe whole, at once.
void LineBufferStdout() { std::setvbuf(stdout, nullptr, _IONBF, 0); }

// A write to a pipe whose reader went away fails with EPIPE here, with no signal.
void IgnoreWriteSignals() {}

int WriteErrno(int runtime_errno) {
  if (runtime_errno != EINVAL) return runtime_errno;
  switch (GetLastError()) {
    case ERROR_NO_DATA:
    case ERROR_BROKEN_PIPE:
    case ERROR_PIPE_NOT_CONNECTED: return EPIPE;
    default: return runtime_errno;
  }
}

bool StdoutIsTerminal() { return _isatty(_fileno(stdout)) != 0; }

std::size_t TerminalColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!StdoutIsTerminal() || !GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) return 0;
  return static_cast<std::size_t>(info.srWindow.Right - info.srWindow.Left + 1);
}

}  // namespace hostplat
