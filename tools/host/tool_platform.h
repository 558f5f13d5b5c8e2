// What differs between Linux and Windows for the host tool: loading the plug-in,
// Ctrl-C, UDP sockets, watching a directory, the console. posix/ and win/ implement it.
// The tool talks to the plug-in only through the C boundary header; of the plug-in's
// src/platform it compiles only self-contained pieces (the UTF-8 codec, code pages, the
// name of the module that holds the code, the state-file steps), some of which the
// plug-in's JSON reader it shares needs too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace hostplat {

// File names of the plug-in and of the encoder library it loads from its own folder.
extern const char* const kPluginFileName;   // plugqrnl.so / plugqrnl.dll
extern const char* const kEncoderFileName;  // libQuarnelEncoder.so / QuarnelEncoder.dll

// [control-thread] Loads the library at `path` (UTF-8); null with `error` set on failure.
void* OpenLibrary(const std::string& path, std::string& error);
// [any-thread] An export of a loaded library, or null.
void* LibrarySymbol(void* library, const char* name);
// [any-thread] An export of the library at `path` only when that library is already
// loaded in this process (it is not loaded here); null otherwise.
void* LoadedLibrarySymbol(const std::string& path, const char* name);
// [any-thread] std::fopen of the file at `path` (UTF-8).
std::FILE* OpenFile(const std::string& path, const char* mode);
// [any-thread] Whether bytes already written to `file` can be written again in place:
// true for a regular file (or a disk); false for a pipe, a FIFO, a socket, a terminal
// or another device, whose writes only ever go on (a seek fails, or means nothing).
bool CanRewriteInPlace(std::FILE* file);
// [any-thread] Moves `file`'s position to its end, also past 2 GiB (where std::fseek's
// long offset ends on Windows); false with errno set on failure.
bool SeekToEnd(std::FILE* file);

// [any-thread] Gives the calling thread a name that the system's tools and debuggers
// show (/proc/PID/task/*/comm on Linux; at most 15 bytes are kept there).
void NameThisThread(const char* name);

// [control-thread] SIGINT (Ctrl-C), SIGTERM and SIGHUP (the terminal closed) set a flag
// instead of ending the process, so that the host can stop in order and save the state;
// a second one, of any of the three kinds, ends the process at once, as that signal
// does by default (a stop that hangs can always be ended). (SIGPIPE and SIGXFSZ are
// ignored from the start: IgnoreWriteSignals.) On Windows: Ctrl-C and Ctrl-Break count
// as SIGINT, the console's closing as SIGHUP,
// logoff and shutdown as SIGTERM.
void InstallInterruptHandler();
// [any-thread] Whether one of them came.
bool InterruptRequested();
// [any-thread] The conventional exit status for the one that came, 128 + its signal
// number (130 SIGINT, 143 SIGTERM, 129 SIGHUP); 0 when none came.
int InterruptExitCode();
// [any-thread] Its name for the summary ("SIGINT (Ctrl-C)"); "" when none came.
const char* InterruptName();
// [control-thread] Says that the orderly stop is done. Windows ends a process as soon as
// its handler of the console's closing, logoff or shutdown returns, so that handler
// waits (a few seconds at most) for this call.
void InterruptHandled();

// [control-thread] When standard input (descriptor 0) is closed, opens /dev/null (NUL
// on Windows) as descriptor 0, so that no file, socket or pipe the tool or the plug-in
// opens later takes that number and is read as stdin. RunTool calls it before anything
// is opened.
void OccupyClosedStdin();
// [any-thread] Whether OccupyClosedStdin found standard input closed.
bool StdinWasClosed();
// [control-thread] Has stdout hand over every line as soon as it is written, also to a
// file or a pipe (where the C library would otherwise collect output until exit), so
// that a script that waits for a line sees it when it is printed. RunTool calls it
// before any output.
void LineBufferStdout();
// [control-thread] Ignores SIGPIPE and SIGXFSZ, from the tool's start (RunTool calls
// it): a reader that went away, or a file that reached the size limit (ulimit -f), makes
// a write fail (EPIPE, EFBIG), which the tool reports and stops on in order
// (stdout_check.h, the WAV writer's error), rather than killing it, without a line,
// before its stop.
void IgnoreWriteSignals();
// [control-thread] Why a write failed, from the errno the C runtime set for it: that
// errno, except on Windows, where the runtime reports a write to a pipe whose reader
// went away (ERROR_NO_DATA, ERROR_BROKEN_PIPE, under wine ERROR_PIPE_NOT_CONNECTED) as
// EINVAL: that is EPIPE. Call it before any other call that may fail after the write
// (it reads the system's last error).
int WriteErrno(int runtime_errno);
// [any-thread] Whether stdout is a terminal (the live status line overwrites itself).
bool StdoutIsTerminal();
// [any-thread] The width of the terminal on stdout in columns; 0 when it is none or the
// width is unknown.
std::size_t TerminalColumns();

// A UDP socket bound to 127.0.0.1.
class UdpSocket {
 public:
  UdpSocket();
  ~UdpSocket();
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;

  // Binds 127.0.0.1:`port` (0: a free port). `error` says why not ("port 9 is already
  // in use").
  bool Bind(std::uint16_t port, std::string& error);
  std::uint16_t Port() const { return port_; }
  // One datagram into `buffer` (resized to it); false when none came within `timeout_ms`.
  bool Receive(std::vector<unsigned char>& buffer, int timeout_ms);

 private:
  std::intptr_t socket_ = -1;
  std::uint16_t port_ = 0;
};

// [control-thread] Whether datagrams to HOST:PORT can leave this machine: the host
// resolves to an IPv4 address (dotted numbers are not looked up) and the system has a
// route to it. Sends nothing. `error` says why not.
bool CheckUdpDestination(const std::string& host, std::uint16_t port, std::string& error);

// The host's change kinds, as handed to the plug-in's file callback.
enum FileChange { kFileAdded = 1, kFileModified = 2, kFileRemoved = 3, kFileRenamedAway = 4, kFileRenamedHere = 5 };

// Watches a directory (and, recursively, its subdirectories) on a thread of its own.
class DirectoryWatch {
 public:
  // kind: a FileChange; path: relative to the watched directory, UTF-8, '/' or the
  // platform's separator between parts.
  using Callback = std::function<void(int kind, const std::string& path)>;
  DirectoryWatch();
  ~DirectoryWatch();  // stops; no callback runs after it returned
  DirectoryWatch(const DirectoryWatch&) = delete;
  DirectoryWatch& operator=(const DirectoryWatch&) = delete;

  // [control-thread] false when the directory cannot be watched.
  bool Start(const std::string& directory, bool recursive, Callback callback);
  // [control-thread] Must not be called from the callback.
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace hostplat
