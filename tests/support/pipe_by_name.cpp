/*
 * Gives a test a pipe that code can open by its path, and collects what is written to it. The
 * constructor makes the pipe and starts a reader thread, which gathers bytes until the writer
 * closes and then fulfils a promise. Bytes waits for that promise; both it and the destructor go
 * through EndReader, which frees a reader still waiting for a writer and joins it.
 */
#include "support/pipe_by_name.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>

#include "support/hang_guard.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

struct PipeByName::Impl {
  std::filesystem::path path;
  bool ready = false;
  std::vector<unsigned char> bytes;  // the reader's until `done` is ready
  std::promise<void> finished;
  std::future<void> done = finished.get_future();
  std::thread reader;
#ifdef _WIN32
  HANDLE pipe = INVALID_HANDLE_VALUE;
#endif

  // Reads until the writer's end closes; `read` gives up to `size` bytes, 0 at the end.
  template <typename ReadSome>
  void ReadAll(ReadSome read) {
    unsigned char chunk[64 * 1024];
    for (std::size_t got; (got = read(chunk, sizeof chunk)) > 0;) bytes.insert(bytes.end(), chunk, chunk + got);
    // Each way out of the reader thread sets this once; without it EndReader would run into its
    // abort.
    finished.set_value();
  }

  // Opens the writer's end once and closes it, so that a reader waiting for a writer
  // goes on and sees the end at once.
  void ReleaseReader() const {
#ifdef _WIN32
    const HANDLE writer = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
#else
    // Non-blocking, so this fails at once if the reader has not reached its own open yet;
    // EndReader therefore tries repeatedly.
    const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (writer >= 0) ::close(writer);
#endif
  }
};

PipeByName::PipeByName(const std::filesystem::path& folder) : impl_(std::make_unique<Impl>()) {
  Impl& p = *impl_;
#ifdef _WIN32
  (void)folder;
  static std::atomic<unsigned> counter{0};
  // Windows pipes live in a namespace of their own, not in a folder, so the process id and a
  // counter keep names apart between processes and objects.
  p.path = L"\\\\.\\pipe\\plugqrnl-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(counter.fetch_add(1));
  p.pipe = CreateNamedPipeW(p.path.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 0,
                            64 * 1024, 0, nullptr);
  if (p.pipe == INVALID_HANDLE_VALUE) return;
  p.ready = true;
  p.reader = std::thread([&p] {
    // A writer that came first is connected already.
    if (!ConnectNamedPipe(p.pipe, nullptr) && GetLastError() != ERROR_PIPE_CONNECTED) return p.finished.set_value();
    p.ReadAll([&p](unsigned char* chunk, std::size_t size) -> std::size_t {
      DWORD got = 0;
      // ReadFile fails once the writer has closed its end, and that counts as the end of the data.
      return ReadFile(p.pipe, chunk, static_cast<DWORD>(size), &got, nullptr) ? got : 0;
    });
  });
#else
  p.path = folder / "pipe";
  // The name is fixed, so a second pipe in the same folder fails here. No reader is started then:
  // Ready is false and Bytes gives nothing.
  if (::mkfifo(p.path.c_str(), 0666) != 0) return;
  p.ready = true;
  p.reader = std::thread([&p] {
    // Waits here until a writer opens the FIFO.
    const int fd = ::open(p.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return p.finished.set_value();
    p.ReadAll([fd](unsigned char* chunk, std::size_t size) -> std::size_t {
      const ssize_t got = ::read(fd, chunk, size);
      return got > 0 ? static_cast<std::size_t>(got) : 0;
    });
    ::close(fd);
  });
#endif
}

PipeByName::~PipeByName() {
  // The thread uses *impl_ and the pipe handle, so it has to be joined before either goes away.
  if (impl_->reader.joinable()) EndReader();
#ifdef _WIN32
  if (impl_->pipe != INVALID_HANDLE_VALUE) CloseHandle(impl_->pipe);
#endif
}

bool PipeByName::Ready() const { return impl_->ready; }

const std::filesystem::path& PipeByName::Path() const { return impl_->path; }

std::vector<unsigned char> PipeByName::Bytes() {
  // The reader is joined by the first call, so a second call returns an empty list.
  if (!impl_->reader.joinable()) return {};
  if (impl_->done.wait_for(kHangDeadline) != std::future_status::ready)
    ADD_FAILURE() << "the writer never closed " << impl_->path.string();
  // Runs after a timeout too, so the test goes on with whatever had arrived. The join makes
  // `bytes` ours to read.
  EndReader();
  return impl_->bytes;
}

void PipeByName::EndReader() {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Releasing helps a reader that waits for its first writer. If some other writer keeps the pipe
  // open, the reader sees no end, and the limit below stops the process.
  while (impl_->done.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
    impl_->ReleaseReader();
    if (std::chrono::steady_clock::now() > give_up) {
      std::fprintf(stderr, "PipeByName: a writer still holds %s open\n", impl_->path.string().c_str());
      std::abort();
    }
  }
  impl_->reader.join();
}
