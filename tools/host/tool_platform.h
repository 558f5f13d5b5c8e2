// What differs between Linux and Windows for the host tool: loading the plug-in,
// Ctrl-C, UDP sockets, watching a directory, the console, the WAV file and standard
// output. posix/ and win/ implement it.
// The tool talks to the plug-in only through the C boundary header; of the plug-in's
// src/platform it compiles only self-contained pieces (the UTF-8 codec, code pages, the
// name of the module that holds the code, the state-file steps), some of which the
// plug-in's JSON reader it shares needs too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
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
// A file the tools write (the WAV file), through the system's own calls: no buffer or
// lock of the C library's is held while a write waits, so a thread that waits in one
// for good (a reader that stopped reading) holds up neither the rest of the tool nor the
// process's end. One thread at a time uses an OutputFile; it may be handed to another.
class OutputFile {
 public:
  enum class Opened { kOpen, kNeedsReader, kFailed };

  OutputFile() = default;
  ~OutputFile() { Close(); }
  OutputFile(OutputFile&& other) noexcept { *this = std::move(other); }
  OutputFile& operator=(OutputFile&& other) noexcept {
    if (this != &other) {
      Close();
      fd_ = std::exchange(other.fd_, -1);
      is_stdout_ = other.is_stdout_;
      rewritable_ = other.rewritable_;
    }
    return *this;
  }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Opens `path` (UTF-8) for writing, created or emptied; "-" is standard output (a
  // descriptor of its own on the same file). Never waits: a FIFO that no reader holds
  // open yet stays unopened (kNeedsReader), for OpenWaiting. kFailed with errno set.
  Opened OpenNow(const std::string& path);
  // The same, but a FIFO is opened once a reader comes, which may be never; false with
  // errno set. The stop signals must be kept away from the calling thread
  // (KeepStopSignalsAway), or one breaks the wait off (EINTR).
  bool OpenWaiting(const std::string& path);
  bool IsOpen() const { return fd_ >= 0; }
  // Hands `size` bytes to the system, in as many writes as it takes; the number it took,
  // less than `size` only after a failure, with errno set. May wait for good on a pipe
  // or FIFO whose reader stopped reading.
  std::size_t Write(const void* data, std::size_t size);
  // Writes `size` bytes at the file's start, the position of Write left as it is (past
  // 2 GiB too); false with errno set. Only where CanRewriteInPlace.
  bool WriteAtStart(const void* data, std::size_t size);
  // Whether bytes written can be written again in place: a regular file (or a disk)
  // that Write fills from its start, not in append mode; false for a pipe, a FIFO, a
  // socket, a terminal or another device, whose writes only ever go on.
  bool CanRewriteInPlace() const;
  // Whether this is the same open file as the process's standard output: "-", or any
  // name of the same file on disk or of the same pipe (/dev/stdout, /dev/fd/1, ...).
  bool IsStandardOutput() const;
  // Closes; false with errno set when the system reports a failure (true when not open).
  bool Close();

 private:
  std::intptr_t fd_ = -1;  // the descriptor (on Windows, the C runtime's)
  bool is_stdout_ = false;  // opened as "-"
  bool rewritable_ = false;  // found when opened
};

// [control-thread] From here on, what the process writes to its standard output goes to
// standard error (nowhere, when that is closed): the WAV file is standard output, and the
// tool's lines must not go into it. Call it before anything was written to stdout.
void SendStdoutToStderr();

// [any-thread] Gives the calling thread a name that the system's tools and debuggers
// show (/proc/PID/task/*/comm on Linux; at most 15 bytes are kept there).
void NameThisThread(const char* name);

// [any-thread] The stop signals (InstallInterruptHandler) are never delivered to the
// calling thread, so that none breaks off a system call it waits in, such as the open
// of a FIFO that no reader opened yet. Every thread started after
// InstallInterruptHandler has them kept away already (a thread starts with its
// creator's signal mask); this is for one that may run without it. Nothing on Windows.
void KeepStopSignalsAway();

// [control-thread] SIGINT (Ctrl-C), SIGTERM and SIGHUP set a flag instead of ending the
// process, so that the host can stop in order and save the state; a second one, of any
// of the three kinds, ends the process at once, as that signal does by default (a stop
// that hangs can always be ended). (SIGPIPE and SIGXFSZ are ignored from the start:
// IgnoreWriteSignals.) Call it before the tool starts any thread: it keeps the three
// away from the calling thread and so from every thread started after it (the tools',
// the plug-in's, the encoder library's), and one thread of their own ("qrnl-stop")
// takes them; a wait that a stop must end waits for the stop too (InputReader). On
// Windows: Ctrl-C and Ctrl-Break count as SIGINT, the console's closing as SIGHUP,
// logoff and shutdown as SIGTERM; their handler runs on a thread of its own.
void InstallInterruptHandler();
// [any-thread] Whether one of them came.
bool InterruptRequested();
// [control-thread] Whether one of them came, also when it is only on its way: a terminal
// that was standard input, output or error when InstallInterruptHandler ran and has hung
// up since (its window was closed) is taken as SIGHUP, which the system and the shell
// send then, so that the stop is the hangup's whichever the tool meets first, the end of
// its input or a failed write to the terminal, or the signal. Call it where input ended
// or a write failed. On Windows the console's closing comes as an event of its own.
bool StopOrHangup();
// [any-thread] The conventional exit status for the one that came, 128 + its signal
// number (130 SIGINT, 143 SIGTERM, 129 SIGHUP); 0 when none came.
int InterruptExitCode();
// [any-thread] Its name for the summary ("SIGINT (Ctrl-C)"); "" when none came.
const char* InterruptName();
// [control-thread] Says that the orderly stop is done. Windows ends a process as soon as
// its handler of the console's closing, logoff or shutdown returns, so that handler
// waits (a few seconds at most) for this call.
void InterruptHandled();

// [any-thread] For tests: how many stop signals (console events on Windows) were taken
// so far, each counted once what it does is done; one that ended the process is not.
int StopSignalsTaken();

// [any-thread] For tests: asks this process for the stop as Ctrl-C does. On POSIX it
// sends SIGINT to the process, which the stop thread takes a moment later
// (InterruptRequested then says so); on Windows it runs the Ctrl-C handler here.
void RaiseInterrupt();

// What one InputReader::Read gave. No bytes, no error and no stop: the input ended.
struct InputRead {
  std::size_t bytes = 0;  // read into the buffer
  int error = 0;          // the errno of a read that failed (EISDIR: a folder; EBADF: a
                          // descriptor open for writing only); nothing was read then
  bool stopped = false;   // a stop came first (InterruptRequested): nothing was read
};

// An input read so that its wait for the next bytes is also the wait for a stop: a stop
// that comes at any moment, also just before the wait begins, ends it, whatever the
// input is (a pipe, a FIFO, a terminal, a file, a socket). json mode reads its requests
// through it. One thread at a time reads it.
class InputReader {
 public:
  // `descriptor`: open for reading (a C runtime descriptor on Windows); 0 is standard
  // input. It stays open and the caller's.
  explicit InputReader(int descriptor);
  ~InputReader();
  InputReader(const InputReader&) = delete;
  InputReader& operator=(const InputReader&) = delete;

  // [control-thread] Waits until the input holds bytes, has ended or failed, or a stop
  // came; then reads at most `size` of its bytes into `buffer`. Never waits once a stop
  // came, also when the bytes went to another reader of the same pipe before the read.
  // (Should the system have given the stop no pipe on POSIX, the wait looks at the stop
  // every 100 ms.)
  InputRead Read(char* buffer, std::size_t size);

  // A test seam: called by each Read after its look at the stop and before its wait,
  // so that a test can have a stop come in just that moment.
  std::function<void()> before_wait;
  // A test seam: on POSIX, called once the wait said that the input holds bytes (or
  // ended, or failed) and before they are read, so that a test can take the bytes
  // there, as another reader of the same pipe may. (On Windows the read is the wait.)
  std::function<void()> before_read;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// [control-thread] When standard input (descriptor 0) is closed, opens /dev/null (NUL
// on Windows) as descriptor 0, so that no file, socket or pipe the tool or the plug-in
// opens later takes that number and is read as stdin. RunTool calls it before anything
// is opened.
void OccupyClosedStdin();
// [any-thread] Whether OccupyClosedStdin found standard input closed.
bool StdinWasClosed();
// [control-thread] Ignores SIGPIPE and SIGXFSZ, from the tool's start (RunTool calls
// it): a reader that went away, or a file that reached the size limit (ulimit -f), makes
// a write fail (EPIPE, EFBIG), which the tool reports and stops on in order
// (stdout_check.h, the WAV writer's error), rather than killing it, without a line,
// before its stop.
void IgnoreWriteSignals();
// [any-thread] Hands all of `size` bytes to standard output (`descriptor` 1) or
// standard error (2), in as many of the system's own writes as it takes, and returns 0,
// or the errno of the write that failed (EPIPE also for a pipe whose reader went away on
// Windows). No buffer or lock of the C library's is held while it waits, which may be
// for good (a reader that stopped reading): only standard_streams.h calls it, on a
// thread of its own. On Windows each "\n" goes out as "\r\n", as the C runtime writes
// text there.
int WriteStandardStream(int descriptor, const char* data, std::size_t size);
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
