// The WAV file on a thread of its own: every sample that finds room reaches the file in
// order; a reader that stops reading, or a FIFO that nobody opens, holds up neither the
// samples' producer nor the end, and costs only the audio that finds no room. And which
// file is the tool's standard output, whatever its name.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "preset_directory.h"  // Utf8FromPath
#include "support/hang_guard.h"
#include "support/temp_dir.h"
#include "tool_platform.h"
#include "wav_sink.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using namespace std::chrono_literals;

// A clock that moves half a second each time it is read, from any thread, and outlives
// the test (a writer given up on may still read it): a wait for the writer that sees no
// progress ends after a few reads.
WavClock HurryingClock() {
  auto now = std::make_shared<std::atomic<std::int64_t>>(3600'000);
  return [now] { return std::chrono::steady_clock::time_point{} + std::chrono::milliseconds(now->fetch_add(500)); };
}

std::vector<unsigned char> LittleEndian(const std::vector<std::int16_t>& samples) {
  std::vector<unsigned char> bytes;
  for (std::int16_t s : samples) {
    bytes.push_back(static_cast<unsigned char>(s & 0xFF));
    bytes.push_back(static_cast<unsigned char>((s >> 8) & 0xFF));
  }
  return bytes;
}

// A pipe by name whose reader holds it open and reads nothing until Drain: a paused
// player. A writer finds it open, and its writes stop once the pipe is full.
class NeverReadPipe {
 public:
  explicit NeverReadPipe(const std::filesystem::path& folder) {
#ifdef _WIN32
    (void)folder;
    static std::atomic<unsigned> counter{0};
    path_ = L"\\\\.\\pipe\\plugqrnl-never-read-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(counter.fetch_add(1));
    pipe_ = CreateNamedPipeW(path_.c_str(), PIPE_ACCESS_INBOUND, PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1,
                             0, 64 * 1024, 0, nullptr);
#else
    path_ = folder / "never-read";
    // A reader opened without waiting for a writer; it never reads until Drain.
    if (::mkfifo(path_.c_str(), 0666) == 0) fd_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
#endif
  }
  ~NeverReadPipe() {
#ifdef _WIN32
    if (pipe_ != INVALID_HANDLE_VALUE) CloseHandle(pipe_);
#else
    if (fd_ >= 0) ::close(fd_);
#endif
  }
  bool Ready() const {
#ifdef _WIN32
    return pipe_ != INVALID_HANDLE_VALUE;
#else
    return fd_ >= 0;
#endif
  }
  std::string Path() const { return Utf8FromPath(path_); }

  // Reads until the writer closes its end, for at most kHangDeadline; every byte.
  std::vector<unsigned char> Drain() {
    std::vector<unsigned char> bytes;
    unsigned char chunk[64 * 1024];
    const auto deadline = std::chrono::steady_clock::now() + kHangDeadline;
    while (std::chrono::steady_clock::now() < deadline) {
#ifdef _WIN32
      DWORD available = 0;
      if (!PeekNamedPipe(pipe_, nullptr, 0, nullptr, &available, nullptr)) return bytes;  // the writer closed
      if (available == 0) {
        std::this_thread::sleep_for(1ms);
        continue;
      }
      DWORD got = 0;
      if (!ReadFile(pipe_, chunk, sizeof chunk, &got, nullptr)) return bytes;
#else
      pollfd wait{fd_, POLLIN, 0};
      if (::poll(&wait, 1, 50) <= 0) continue;
      const ssize_t got = ::read(fd_, chunk, sizeof chunk);
      if (got == 0) return bytes;  // no writer any more
      if (got < 0) continue;
#endif
      bytes.insert(bytes.end(), chunk, chunk + got);
    }
    ADD_FAILURE() << "the writer never closed " << Path();
    return bytes;
  }

 private:
  std::filesystem::path path_;
#ifdef _WIN32
  HANDLE pipe_ = INVALID_HANDLE_VALUE;
#else
  int fd_ = -1;
#endif
};

// Room for 60,000 samples: a small buffer makes the cases quick.
constexpr std::size_t kRoom = 60000;

TEST(WavSinkConcurrent, EverySampleReachesTheFileInOrderAcrossTheBuffersEnd) {
  TempDir dir;
  const auto path = dir.path() / "all.wav";
  // A clock that stands still: the end waits for the writer however busy the machine.
  WavSink sink([] { return std::chrono::steady_clock::time_point{} + 1h; }, kRoom);
  std::string error;
  ASSERT_TRUE(sink.Start(Utf8FromPath(path), error)) << error;
  EXPECT_FALSE(sink.IsStandardOutput());
  // A buffer and a half of datagrams, and silence for a lost one now and then: the
  // ring wraps around. The producer gives the writer time where the ring is full, as a
  // stream of real time does.
  std::vector<std::int16_t> expected;
  std::vector<std::int16_t> datagram(1000);
  const auto give_up = std::chrono::steady_clock::now() + kHangDeadline;
  for (std::size_t k = 0; expected.size() < kRoom * 5 / 2; ++k) {
    while (sink.Held() + datagram.size() > kRoom && std::chrono::steady_clock::now() < give_up)
      std::this_thread::yield();
    if (k % 97 == 5) {
      sink.Append(nullptr, datagram.size());
      expected.insert(expected.end(), datagram.size(), 0);
      continue;
    }
    for (std::size_t i = 0; i < datagram.size(); ++i) datagram[i] = static_cast<std::int16_t>(k * 31 + i * 7);
    sink.Append(datagram.data(), datagram.size());
    expected.insert(expected.end(), datagram.begin(), datagram.end());
  }
  bool finished = false;
  EXPECT_TRUE(FinishesWithin(kHangDeadline, [&] { finished = sink.Finish([] { return false; }); }, [] {}))
      << "the writer never ended";
  EXPECT_TRUE(finished) << sink.Problem();
  EXPECT_EQ(sink.Problem(), "");
  EXPECT_EQ(sink.NewProblem(), std::nullopt);
  std::ifstream in(path, std::ios::binary);
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
  const auto header = WavHeader(expected.size() * 2, WavSink::kSampleRate);
  ASSERT_EQ(bytes.size(), kWavHeaderBytes + expected.size() * 2);
  EXPECT_TRUE(std::equal(header.begin(), header.end(), bytes.begin()));
  EXPECT_TRUE(LittleEndian(expected) == std::vector<unsigned char>(bytes.begin() + kWavHeaderBytes, bytes.end()));
}

TEST(WavSinkConcurrent, AReaderThatStopsReadingCostsOnlyTheAudioThatFindsNoRoom) {
  TempDir dir;
  NeverReadPipe pipe(dir.path());
  ASSERT_TRUE(pipe.Ready());
  WavSink sink(HurryingClock(), kRoom);
  std::string error;
  ASSERT_TRUE(sink.Start(pipe.Path(), error)) << error;
  EXPECT_FALSE(sink.IsStandardOutput());
  // More than the pipe and the buffer together hold: the producer never waits.
  std::vector<std::int16_t> handed;
  std::vector<std::int16_t> datagram(1024);
  // (A pipe holds 64 KiB on Linux; a Windows pipe, a little more than it was made with.)
  const std::size_t datagrams = (kRoom + 3 * 64 * 1024) / datagram.size();
  EXPECT_TRUE(FinishesWithin(
      kHangDeadline,
      [&] {
        for (std::size_t k = 0; k < datagrams; ++k) {
          for (std::size_t i = 0; i < datagram.size(); ++i) datagram[i] = static_cast<std::int16_t>(k + i);
          if (sink.Append(datagram.data(), datagram.size()))
            handed.insert(handed.end(), datagram.begin(), datagram.end());
        }
      },
      [&] { pipe.Drain(); }))
      << "a sample's producer waited for the WAV file's reader";
  EXPECT_LE(sink.Held(), kRoom);
  const auto told = sink.NewProblem();
  ASSERT_TRUE(told.has_value());
  EXPECT_NE(told->find(" is cut short: its reader does not keep up"), std::string::npos) << *told;
  EXPECT_EQ(sink.NewProblem(), std::nullopt) << "told twice";

  // The end waits for a writer that makes no progress only briefly.
  EXPECT_FALSE(sink.Finish([] { return false; }));
  EXPECT_EQ(sink.Problem().rfind("cut short: its reader stopped reading; ", 0), 0u) << sink.Problem();
  EXPECT_NE(sink.Problem().find(" s of audio not written"), std::string::npos) << sink.Problem();
  EXPECT_FALSE(sink.Finish([] { return false; }));

  // Once the reader reads again, the writer left to itself goes on: the file holds the
  // stream header and every whole datagram that found room, in order.
  const std::vector<unsigned char> bytes = pipe.Drain();
  const auto header = WavStreamHeader(WavSink::kSampleRate);
  ASSERT_GE(bytes.size(), kWavHeaderBytes);
  EXPECT_TRUE(std::equal(header.begin(), header.end(), bytes.begin()));
  const std::vector<unsigned char> samples(bytes.begin() + kWavHeaderBytes, bytes.end());
  EXPECT_GE(handed.size(), kRoom - datagram.size());
  EXPECT_LT(handed.size(), datagrams * datagram.size());
  EXPECT_TRUE(samples == LittleEndian(handed)) << samples.size() / 2 << " samples in the file, " << handed.size()
                                               << " found room";
}

#ifndef _WIN32
// Windows opens a named pipe without waiting for anyone: only a FIFO waits.
TEST(WavSinkConcurrent, AFifoThatNobodyOpensHoldsUpNothing) {
  TempDir dir;
  const auto fifo = dir.path() / "nobody.fifo";
  ASSERT_TRUE(MakeFifo(fifo));
  WavSink sink(HurryingClock(), kRoom);
  std::string error;
  ASSERT_TRUE(FinishesWithin(kHangDeadline, [&] { EXPECT_TRUE(sink.Start(fifo.string(), error)) << error; },
                             [&] { ReleaseFifoOpeners(fifo); }))
      << "the start waited for a reader";
  EXPECT_FALSE(sink.IsStandardOutput());
  const std::vector<std::int16_t> second(WavSink::kSampleRate / 4, 5);
  sink.Append(second.data(), second.size());
  EXPECT_EQ(sink.NewProblem(), std::nullopt);
  // A stop: the end waits no longer for the open.
  EXPECT_FALSE(sink.Finish([] { return true; }));
  EXPECT_EQ(sink.Problem(), "cut short: nobody opened it for reading; 0.2 s of audio not written");

  // A reader that comes later gets what was handed over, and the writer ends.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  std::vector<unsigned char> bytes;
  unsigned char chunk[64 * 1024];
  const auto deadline = std::chrono::steady_clock::now() + kHangDeadline;
  for (bool writer_came = false; std::chrono::steady_clock::now() < deadline;) {
    pollfd wait{reader, POLLIN, 0};
    if (::poll(&wait, 1, 50) <= 0) continue;
    const ssize_t got = ::read(reader, chunk, sizeof chunk);
    if (got > 0) writer_came = true;
    if (got == 0 && writer_came) break;
    if (got > 0) bytes.insert(bytes.end(), chunk, chunk + got);
  }
  ::close(reader);
  EXPECT_EQ(bytes.size(), kWavHeaderBytes + second.size() * 2);
}
#endif

// Restores standard output (descriptor 1) when it goes.
class StdoutRedirect {
 public:
  explicit StdoutRedirect(int fd) {
    std::fflush(stdout);
#ifdef _WIN32
    saved_ = _dup(1);
    _dup2(fd, 1);
#else
    saved_ = ::dup(1);
    ::dup2(fd, 1);
#endif
  }
  ~StdoutRedirect() {
    std::fflush(stdout);
#ifdef _WIN32
    _dup2(saved_, 1);
    _close(saved_);
#else
    ::dup2(saved_, 1);
    ::close(saved_);
#endif
  }

 private:
  int saved_;
};

int OpenForWriting(const std::filesystem::path& path, bool append) {
#ifdef _WIN32
  return _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_BINARY | (append ? _O_APPEND : _O_TRUNC), _S_IREAD | _S_IWRITE);
#else
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0666);
#endif
}

void CloseDescriptor(int fd) {
#ifdef _WIN32
  _close(fd);
#else
  ::close(fd);
#endif
}

// The tools send their own lines to stderr when the WAV file is their standard output,
// by whatever name: found by the open file, not the name. And a WAV file on standard
// output gets its sizes written in place only where it starts the file.
TEST(OutputFile, StandardOutputIsTheOpenFileWhateverItsName) {
  TempDir dir;
  const auto out = dir.path() / "out.wav";
  const auto other = dir.path() / "other.wav";
  const struct {
    const char* what;
    bool append;
    const char* before;  // written to stdout before the open
    std::filesystem::path name;
    bool is_stdout, rewritable;
  } cases[] = {
      {"-", false, "", "-", true, true},
      {"the same file by its name", false, "", out, true, true},
      {"another file", false, "", other, false, true},
      {"-, after text of its own", false, "text", "-", true, false},
      // (Windows writes to the handle, whose position the C runtime's append mode
      // leaves at 0 in an empty file: there a shell's >> is a file at its end.)
      {"-, opened to append", true, "", "-", true, false},
  };
  for (const auto& c : cases) {
#ifdef _WIN32
    if (c.append) continue;
#endif
    const int fd = OpenForWriting(out, c.append);
    ASSERT_GE(fd, 0) << c.what;
    bool is_stdout = false, rewritable = false;
    hostplat::OutputFile::Opened opened;
    {
      StdoutRedirect redirect(fd);
      if (*c.before) {
        std::fputs(c.before, stdout);
        std::fflush(stdout);
      }
      hostplat::OutputFile file;
      const std::string name = c.name == "-" ? std::string("-") : Utf8FromPath(c.name);
      opened = file.OpenNow(name);
      is_stdout = file.IsStandardOutput();
      rewritable = file.CanRewriteInPlace();
    }
    CloseDescriptor(fd);
    ASSERT_EQ(opened, hostplat::OutputFile::Opened::kOpen) << c.what;
    EXPECT_EQ(is_stdout, c.is_stdout) << c.what;
    EXPECT_EQ(rewritable, c.rewritable) << c.what;
  }
#ifndef _WIN32
  // A pipe by any of its names (the shell's `| reader`, and /dev/fd/N of the same pipe).
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  bool pipe_is_stdout = false, rewritable = true;
  {
    StdoutRedirect redirect(ends[1]);
    hostplat::OutputFile file;
    ASSERT_EQ(file.OpenNow("/dev/fd/" + std::to_string(ends[1])), hostplat::OutputFile::Opened::kOpen);
    pipe_is_stdout = file.IsStandardOutput();
    rewritable = file.CanRewriteInPlace();
  }
  ::close(ends[0]);
  ::close(ends[1]);
  EXPECT_TRUE(pipe_is_stdout);
  EXPECT_FALSE(rewritable);
#endif
}

}  // namespace
