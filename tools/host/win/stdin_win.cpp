#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "no_throw.h"
#include "stop_event.h"
#include "tool_platform.h"

namespace hostplat {

namespace {

bool g_stdin_was_closed = false;  // written once, before any thread starts

// Without a stop event, how often a wait for input looks at the stop.
constexpr DWORD kStopLookMs = 100;
// How much one read of the input asks for.
constexpr DWORD kReadBytes = 64 * 1024;
// Ctrl-Z, which a user types on a console to end the input.
constexpr char kConsoleEnd = 0x1a;

// errno for a failed read, as the C runtime's read sets it.
int ReadErrno(DWORD error) {
  switch (error) {
    case ERROR_ACCESS_DENIED:  // a handle open for writing only
    case ERROR_INVALID_HANDLE:
      return EBADF;
    case ERROR_INVALID_FUNCTION:  // a folder, under wine
    case ERROR_INVALID_PARAMETER:
      return EINVAL;
    default:
      return EIO;
  }
}

}  // namespace

void OccupyClosedStdin() {
  // The C runtime keeps descriptor 0 for stdin whatever the process got: without a
  // standard input handle it holds -1, or -2 (no console).
  const std::intptr_t handle = _get_osfhandle(0);
  if (handle != -1 && handle != -2) return;
  g_stdin_was_closed = true;
  const int null = _wopen(L"NUL", _O_RDONLY | _O_BINARY);
  if (null < 0) return;
  if (null != 0) {
    _dup2(null, 0);
    _close(null);
  }
  SetStdHandle(STD_INPUT_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(0)));
}

bool StdinWasClosed() { return g_stdin_was_closed; }

// Windows has no wait for the bytes of a pipe or a console beside other waits, and no
// stop breaks off a read of a pipe. So the input is read on a thread of its own
// ("qrnl-stdin"), one read at a time when the control thread asks for one, and the
// control thread waits for that read and for the stop event in one wait. A read that a
// stop left waiting goes on there: it is the system's own call, which holds no lock of
// the C runtime's (whose read holds the descriptor's lock while it waits), and the
// process ends around it. The bytes are the input's own (no text mode): "\r\n" is the
// line reader's to take; only on a console, where a user types it to end the input,
// Ctrl-Z ends it.
struct InputReader::Impl {
  // What the reader thread shares with the control thread; it outlives the reader.
  struct Shared {
    HANDLE input = INVALID_HANDLE_VALUE;
    bool console = false;
    HANDLE want = CreateEventW(nullptr, FALSE, FALSE, nullptr);  // a read is asked for
    HANDLE done = CreateEventW(nullptr, FALSE, FALSE, nullptr);  // it has ended
    std::atomic<bool> quit{false};
    std::vector<char> buffer = std::vector<char>(kReadBytes);
    DWORD got = 0, error = 0;  // the read's, written before `done` is set

    ~Shared() {
      if (want) CloseHandle(want);
      if (done) CloseHandle(done);
    }
    void Run() {
      NameThisThread("qrnl-stdin");
      while (WaitForSingleObject(want, INFINITE) == WAIT_OBJECT_0 && !quit.load()) {
        DWORD read = 0, failure = 0;
        for (;;) {
          SetLastError(0);
          const bool ok = ReadFile(input, buffer.data(), kReadBytes, &read, nullptr) != 0;
          failure = ok ? 0 : GetLastError();
          // A console's read that Ctrl-C broke off gives nothing and ends nothing: the
          // stop event tells of the stop. (Once the stop came, it is no longer read.)
          if (!console || read != 0 || InterruptRequested() ||
              GetLastError() != ERROR_OPERATION_ABORTED)
            break;
        }
        // The writer's end of a pipe closed: the input's end, as a read of a file's end.
        got = read;
        error = failure == ERROR_BROKEN_PIPE || failure == ERROR_HANDLE_EOF ? 0 : failure;
        SetEvent(done);
      }
    }
  };

  std::shared_ptr<Shared> shared = std::make_shared<Shared>();
  bool started = false, asked = false;  // the reader thread runs; a read was asked for
  std::size_t next = 0, held = 0;       // the bytes of the last read not handed out yet
  bool over = false;                    // the input ended or failed, for good
  int error = 0;                        // its errno when it failed

  // Waits for the read asked for, or for the stop: 0 when the read ended, -1 at the
  // stop, or the system's error when the wait failed.
  long AwaitRead() {
    const HANDLE stop = StopEvent();
    const HANDLE waits[2] = {stop, shared->done};  // the stop first: it wins a tie
    for (;;) {
      const DWORD woken = stop ? WaitForMultipleObjects(2, waits, FALSE, INFINITE)
                               : WaitForSingleObject(shared->done, kStopLookMs);
      // The flag is set before the event: it tells a wake by the stop.
      if (InterruptRequested()) return -1;
      if (woken == (stop ? WAIT_OBJECT_0 + 1 : WAIT_OBJECT_0)) return 0;
      if (woken == WAIT_FAILED) return static_cast<long>(GetLastError());
    }
  }
};

InputReader::InputReader(int descriptor) : impl_(std::make_unique<Impl>()) {
  Impl::Shared& shared = *impl_->shared;
  shared.input = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
  DWORD mode = 0;
  shared.console = GetConsoleMode(shared.input, &mode) != 0;
}

InputReader::~InputReader() {
  if (!impl_->started) return;
  impl_->shared->quit = true;
  SetEvent(impl_->shared->want);  // a reader between reads ends now, one in a read after it
}

InputRead InputReader::Read(char* buffer, std::size_t size) {
  InputRead stopped;
  stopped.stopped = true;
  if (InterruptRequested()) return stopped;
  Impl& r = *impl_;
  Impl::Shared& shared = *r.shared;
  if (r.held == 0 && !r.over) {
    if (before_wait) before_wait();
    if (!shared.want || !shared.done) return InputRead{0, ENOMEM, false};
    if (!r.started) {
      std::thread([shared = r.shared] { RunGuarded([&shared] { shared->Run(); }); }).detach();
      r.started = true;
    }
    if (!r.asked) SetEvent(shared.want);
    r.asked = true;
    const long waited = r.AwaitRead();
    if (waited < 0) return stopped;
    if (waited > 0) return InputRead{0, ReadErrno(static_cast<DWORD>(waited)), false};
    r.asked = false;
    r.next = 0;
    r.held = shared.got;
    if (shared.console) {
      const void* end = std::memchr(shared.buffer.data(), kConsoleEnd, r.held);
      if (end) {
        r.held = static_cast<std::size_t>(static_cast<const char*>(end) - shared.buffer.data());
        r.over = true;
      }
    }
    if (shared.got == 0) {
      r.over = true;
      r.error = shared.error == 0 ? 0 : ReadErrno(shared.error);
    }
  }
  if (r.held == 0) return InputRead{0, r.error, false};
  const std::size_t count = std::min(size, r.held);
  std::memcpy(buffer, shared.buffer.data() + r.next, count);
  r.next += count;
  r.held -= count;
  return InputRead{count, 0, false};
}

}  // namespace hostplat
