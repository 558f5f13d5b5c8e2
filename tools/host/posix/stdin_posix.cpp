#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "stop_wake.h"
#include "tool_platform.h"

namespace hostplat {

namespace {

bool g_stdin_was_closed = false;  // written once, before any thread starts

// Without a wake pipe, how often a wait for input looks at the stop.
constexpr int kStopLookMs = 100;

}  // namespace

void OccupyClosedStdin() {
  if (fcntl(STDIN_FILENO, F_GETFD) != -1 || errno != EBADF) return;
  g_stdin_was_closed = true;
  // The lowest free number, which is 0 here; moved there should it not be.
  const int null = open("/dev/null", O_RDONLY);
  if (null > STDIN_FILENO) {
    dup2(null, STDIN_FILENO);
    close(null);
  }
}

bool StdinWasClosed() { return g_stdin_was_closed; }

// The input is read with read(2) only once poll(2) said it holds bytes, has ended or
// failed, in the same poll that watches the stop's wake pipe. Nothing of the C library's
// buffers it: bytes held in a buffer would be invisible to poll.
struct InputReader::Impl {
  int descriptor;
  // A descriptor open for writing only never becomes readable: poll would wait for
  // good where a read fails at once (EBADF), as it should.
  bool write_only;
};

InputReader::InputReader(int descriptor) : impl_(std::make_unique<Impl>()) {
  impl_->descriptor = descriptor;
  const int flags = fcntl(descriptor, F_GETFL);
  impl_->write_only = flags != -1 && (flags & O_ACCMODE) == O_WRONLY;
}

InputReader::~InputReader() = default;

InputRead InputReader::Read(char* buffer, std::size_t size) {
  InputRead stopped;
  stopped.stopped = true;
  if (InterruptRequested()) return stopped;
  if (before_wait) before_wait();
  if (!impl_->write_only) {
    const int wake = StopWakeDescriptor();
    pollfd watched[2] = {{impl_->descriptor, POLLIN, 0},
                         {wake, POLLIN, 0}};  // a descriptor of -1 is left out
    for (;;) {
      const int ready = poll(watched, 2, wake >= 0 ? -1 : kStopLookMs);
      // The flag is set before the pipe is written: it tells a wake by the stop.
      if (InterruptRequested()) return stopped;
      if (ready > 0) break;  // bytes, the end or a failure: the read says which
      if (ready < 0 && errno != EINTR && errno != EAGAIN) return InputRead{0, errno, false};
    }
  }
  for (;;) {
    const ssize_t got = read(impl_->descriptor, buffer, size);
    if (got >= 0) return InputRead{static_cast<std::size_t>(got), 0, false};
    if (errno != EINTR) return InputRead{0, errno, false};
    if (InterruptRequested()) return stopped;
  }
}

}  // namespace hostplat
