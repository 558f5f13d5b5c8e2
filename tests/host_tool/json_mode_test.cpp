// json mode: what goes to the plug-in of each kind of line, the input it reads (stdin:
// a pipe, a file, a folder, a descriptor open for writing only), and a stop that comes
// at the moments a look at a flag cannot cover: once json mode looked at the stop and
// before it waits for more input, while an answer waits for a reader that stopped
// reading, and (POSIX) while a read waits whose bytes another reader took.
#include <gtest/gtest.h>

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "byte_pieces.h"
#include "json_mode.h"
#include "standard_streams.h"
#include "support/hang_guard.h"
#include "support/temp_dir.h"
#include "tool_platform.h"

namespace {

using namespace std::string_literals;

#ifdef _WIN32
int MakePipe(int ends[2]) { return _pipe(ends, 65536, _O_BINARY); }
int WriteTo(int fd, const std::string& bytes) {
  return _write(fd, bytes.data(), static_cast<unsigned>(bytes.size()));
}
int CloseFd(int fd) { return _close(fd); }
int OpenFd(const std::string& path, int flags) {
  return _open(path.c_str(), flags | _O_BINARY, _S_IREAD | _S_IWRITE);
}
#else
int MakePipe(int ends[2]) { return pipe(ends); }
int WriteTo(int fd, const std::string& bytes) {
  return static_cast<int>(write(fd, bytes.data(), bytes.size()));
}
int CloseFd(int fd) { return close(fd); }
int OpenFd(const std::string& path, int flags) { return open(path.c_str(), flags, 0666); }
#endif

// The plug-in, as json mode sees it: every request it was asked, in order.
struct FakePlugin {
  std::vector<std::string> asked;
  std::string operator()(const std::string& request) {
    asked.push_back(request);
    return request == "bad" ? R"({"ERROR":{"command":"_unknown_","message":"Bad JSON string"}})"
                            : R"({"OK":{}})";
  }
};

TEST(JsonMode, EachKindOfLineGoesToThePluginAsItShould) {
  const std::string over_limit(1 << 21, 'a');
  const struct {
    const char* what;
    std::string input;
    hostplat::InputRead last;  // after the input: its end, a failed read or a stop
    std::vector<std::string> asked;
    bool any_error;
  } cases[] = {
      {"a request per line, blank ones skipped",
       "{\"a\":1}\n\n \t\n{\"b\":2}\r\n{\"c\":3}",
       {},
       {"{\"a\":1}", "{\"b\":2}", "{\"c\":3}"},
       false},
      {"an ERROR answer", "bad\n{}\n", {}, {"bad", "{}"}, true},
      {"a NUL byte: none of its line goes", "{}\0{\"set\":1}\n{}\n"s, {}, {"{}"}, true},
      {"over the limit: the limit and one byte go",
       over_limit + "\n{}\n",
       {},
       {over_limit.substr(0, (1 << 20) + 1), "{}"},
       false},
      {"a line a failed read cut short", "{}\n{\"get\"", {0, EIO, false}, {"{}"}, false},
      {"a line a stop cut short", "{}\n{\"get\"", {0, 0, true}, {"{}"}, false},
  };
  for (const auto& c : cases) {
    FakePlugin plugin;
    const JsonServed served = ServeJsonRequests(BytePieces(c.input, 7, c.last), std::ref(plugin));
    EXPECT_EQ(plugin.asked, c.asked) << c.what;
    EXPECT_EQ(served.any_error, c.any_error) << c.what;
    EXPECT_EQ(served.read_error, c.last.error) << c.what;
  }
}

TEST(JsonModeInput, APipeIsReadAsItComesAndToItsEnd) {
  int ends[2];
  ASSERT_EQ(MakePipe(ends), 0);
  hostplat::InputReader input(ends[0]);
  char buffer[16];
  for (const std::string piece : {"{\"get\"", ":null}\n"}) {
    ASSERT_EQ(WriteTo(ends[1], piece), static_cast<int>(piece.size()));
    const hostplat::InputRead got = input.Read(buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, got.bytes), piece);
  }
  CloseFd(ends[1]);
  const hostplat::InputRead end = input.Read(buffer, sizeof buffer);
  EXPECT_EQ(end.bytes, 0u);
  EXPECT_EQ(end.error, 0);
  EXPECT_FALSE(end.stopped);
  CloseFd(ends[0]);
}

// An input that cannot be read fails at once with the read's error, as `cat` finds it,
// rather than waiting for bytes that can never come.
TEST(JsonModeInput, AnInputThatCannotBeReadFailsAtOnce) {
  TempDir dir;
  const std::string file = (dir.path() / "written").string();
  const int created = OpenFd(file, O_WRONLY | O_CREAT);
  ASSERT_GE(created, 0);
  CloseFd(created);
  struct Case {
    const char* what;
    int descriptor;
    int error;
  };
  std::vector<Case> cases = {{"a file open for writing only", OpenFd(file, O_WRONLY), EBADF}};
#ifndef _WIN32
  int ends[2];
  ASSERT_EQ(MakePipe(ends), 0);
  cases.push_back({"a folder", OpenFd(dir.path().string(), O_RDONLY), EISDIR});
  cases.push_back({"a pipe's end for writing", ends[1], EBADF});
#endif
  for (const Case& c : cases) {
    ASSERT_GE(c.descriptor, 0) << c.what;
    hostplat::InputRead got;
    EXPECT_TRUE(FinishesWithin(
        kHangDeadline,
        [&] {
          hostplat::InputReader input(c.descriptor);
          char buffer[16];
          got = input.Read(buffer, sizeof buffer);
        },
        [] {}))
        << c.what << ": the read waited";
    EXPECT_EQ(got.error, c.error) << c.what;
    CloseFd(c.descriptor);
  }
#ifndef _WIN32
  CloseFd(ends[0]);
#endif
}

// How a child that should have ended at the stop ended otherwise.
constexpr int kStillWaiting = 90;  // json mode still waited for input at the deadline
constexpr int kAskedMore = 91;     // something else than the whole first line went to the plug-in

// Makes a pipe that holds `input`, its ends in `ends`; ends the process when it cannot.
void PipeHoldingOrExit(int ends[2], const std::string& input) {
  if (MakePipe(ends) != 0 || WriteTo(ends[1], input) != static_cast<int>(input.size()))
    std::_Exit(2);
}

// Serves json mode from `reader` with `ask` and returns its exit status; ends the
// process with kStillWaiting when json mode still runs at the hang deadline (`unblock`
// is called then, as FinishesWithin says).
int ServeOrExit(
    hostplat::InputReader& reader, const std::function<std::string(const std::string&)>& ask,
    const std::function<void()>& unblock = [] {}) {
  int code = -1;
  const bool ended = FinishesWithin(
      kHangDeadline,
      [&] {
        code = JsonExitCode(
            ServeJsonRequests([&reader](char* b, std::size_t n) { return reader.Read(b, n); }, ask),
            true);
      },
      unblock);
  if (!ended) std::_Exit(kStillWaiting);
  return code;
}

// json mode on a pipe that holds `input` and then nothing more, whose writer stays: a
// stop comes once the first request was answered, in the moment after json mode's look
// at the stop and before its wait for more input. Ends the process with json mode's
// exit status, or with one of the codes above.
[[noreturn]] void StopJustBeforeTheWait(const std::string& input) {
  hostplat::InstallInterruptHandler();  // before any thread, as the tools do
  int ends[2];
  PipeHoldingOrExit(ends, input);
  hostplat::InputReader reader(ends[0]);
  FakePlugin plugin;
  reader.before_wait = [&plugin] {
    if (plugin.asked.size() != 1 || hostplat::InterruptRequested()) return;
    hostplat::RaiseInterrupt();
    // The stop is taken on a thread of its own: the wait begins once it was.
    const auto deadline = std::chrono::steady_clock::now() + kHangDeadline;
    while (!hostplat::InterruptRequested() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  bool writer_closed = false;
  const int code = ServeOrExit(reader, std::ref(plugin), [&] {
    if (!std::exchange(writer_closed, true)) CloseFd(ends[1]);
  });
  std::_Exit(plugin.asked == std::vector<std::string>{"{\"_info\":null}"} ? code : kAskedMore);
}

TEST(JsonModeStopConcurrent, AStopJustBeforeTheWaitForInputEndsJsonMode) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const struct {
    const char* what;
    std::string input;
  } cases[] = {
      {"in the middle of a line", "{\"_info\":null}\n{\"get\""},
      {"between two lines", "{\"_info\":null}\n"},
  };
  for (const auto& c : cases)
    EXPECT_EXIT(StopJustBeforeTheWait(c.input), testing::ExitedWithCode(130), "") << c.what;
}

// A reader of standard output that stopped reading: json mode's answers wait in their
// write for good. Standard error goes out as usual.
std::atomic<int> g_answers_held{0};
int HoldStdout(int descriptor, const char* data, std::size_t size) {
  if (descriptor != 1) return hostplat::WriteStandardStream(descriptor, data, size);
  ++g_answers_held;
  for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// Waits (within the hang deadline) until `done` holds, or ends the process.
void AwaitOrExit(const std::function<bool()>& done) {
  if (!HoldsWithin(kHangDeadline, done)) std::_Exit(kStillWaiting);
}

// json mode on a pipe that holds one request and then nothing more, whose writer stays,
// with standard output held: a stop comes while the answer's write waits, or before
// the answer is written (while the plug-in is asked). Ends the process with json mode's
// exit status, or with one of the codes above.
[[noreturn]] void StopWhileTheAnswerWaits(bool while_asked) {
  hostplat::InstallInterruptHandler();  // before any thread, as the tools do
  SetStdStreamWriteForTesting(&HoldStdout);
  int ends[2];
  const std::string input = "{\"_info\":null}\n";
  PipeHoldingOrExit(ends, input);
  hostplat::InputReader reader(ends[0]);
  FakePlugin plugin;
  std::thread stopper;
  if (!while_asked)
    stopper = std::thread([] {
      AwaitOrExit([] { return g_answers_held.load() > 0; });
      hostplat::RaiseInterrupt();
    });
  const int code = ServeOrExit(reader, [&](const std::string& request) {
    if (while_asked) {
      hostplat::RaiseInterrupt();
      AwaitOrExit([] { return hostplat::InterruptRequested(); });
    }
    return plugin(request);
  });
  if (stopper.joinable()) stopper.join();
  // The answer's write was begun, and given up.
  std::_Exit(g_answers_held.load() == 1 && StdCutShort(StdStream::kOut) ? code : kAskedMore);
}

TEST(JsonModeStopConcurrent, AStopWhileAnAnswerWaitsForItsReaderEndsJsonMode) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(StopWhileTheAnswerWaits(false), testing::ExitedWithCode(130),
              "standard output cut short")
      << "the stop came while the answer's write waited";
  EXPECT_EXIT(StopWhileTheAnswerWaits(true), testing::ExitedWithCode(130),
              "standard output cut short")
      << "the stop came before the answer was written";
}

#ifndef _WIN32
// json mode on a pipe whose bytes another reader takes once json mode's wait said they
// are there and before its read: the read then waits for more, and a stop that comes
// meanwhile ends it. Ends the process with json mode's exit status, or with one of the
// codes above.
[[noreturn]] void StopAfterAnotherReaderTookTheBytes() {
  hostplat::InstallInterruptHandler();
  int ends[2];
  const std::string input = "{\"_info\":null}\n";
  PipeHoldingOrExit(ends, input);
  hostplat::InputReader reader(ends[0]);
  reader.before_read = [&ends, &input] {
    std::string taken(input.size(), '\0');
    if (read(ends[0], taken.data(), taken.size()) != static_cast<ssize_t>(taken.size()))
      std::_Exit(2);
    hostplat::RaiseInterrupt();
  };
  FakePlugin plugin;
  const int code = ServeOrExit(reader, std::ref(plugin));
  std::_Exit(plugin.asked.empty() ? code : kAskedMore);
}

TEST(JsonModeStopConcurrent, AStopEndsAReadWhoseBytesAnotherReaderTook) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(StopAfterAnotherReaderTookTheBytes(), testing::ExitedWithCode(130), "");
}
#endif

}  // namespace
