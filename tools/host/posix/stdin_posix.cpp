#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "errand_thread.h"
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
// buffers it: bytes held in a buffer would be invisible to poll. Even then the read may
// wait: another process that reads the same pipe may have taken the bytes in between.
// So the read runs on a thread of its own ("qrnl-stdin"), and a stop ends the wait for
// it too; a read given up on goes on there by itself.
struct InputReader::Impl {
  int descriptor;
  // A descriptor open for writing only never becomes readable: poll would wait for
  // good where a read fails at once (EBADF), as it should.
  bool write_only;
  ErrandThread reader{"qrnl-stdin"};
  // One read's bytes and result, shared with the reader thread.
  struct Read {
    std::vector<char> bytes;
    ssize_t got = 0;
    int error = 0;
  };
  std::shared_ptr<Read> read = std::make_shared<Read>();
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
  if (before_read) before_read();
  const std::shared_ptr<Impl::Read> read_one = impl_->read;
  read_one->bytes.resize(size);
  impl_->reader.Start([read_one, descriptor = impl_->descriptor] {
    do read_one->got = ::read(descriptor, read_one->bytes.data(), read_one->bytes.size());
    while (read_one->got < 0 && errno == EINTR);
    read_one->error = read_one->got < 0 ? errno : 0;
  });
  // Once a stop came, no read is started again: Read returns before it.
  if (!impl_->reader.Wait([] { return InterruptRequested(); })) return stopped;
  if (read_one->got < 0) return InputRead{0, read_one->error, false};
  std::memcpy(buffer, read_one->bytes.data(), static_cast<std::size_t>(read_one->got));
  return InputRead{static_cast<std::size_t>(read_one->got), 0, false};
}

}  // namespace hostplat
