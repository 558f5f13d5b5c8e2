// The tools' output streams: writes from any thread arrive whole and in order; a write
// that failed is told and nothing more is tried; a write held by a reader that stopped
// reading waits for as long as the reader takes, until a stop comes, and then at most
// the grace before it and everything after it are given up; writes that the reader
// takes still go out after a stop.
#include "output_channel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/hang_guard.h"

namespace {

using namespace std::chrono_literals;

// The reader of the stream, as the channel's thread meets it: it takes each write whole,
// refuses it with an errno, or holds it until released.
struct Reader {
  std::mutex mutex;
  std::condition_variable changed;
  std::string taken;
  int calls = 0;
  bool holding = false;
  int refuse = 0;  // errno

  int Write(const char* data, std::size_t size) {
    std::unique_lock<std::mutex> lock(mutex);
    ++calls;
    changed.notify_all();
    changed.wait(lock, [this] { return !holding; });
    if (refuse != 0) return refuse;
    taken.append(data, size);
    return 0;
  }
  void Hold(bool hold) {
    std::lock_guard<std::mutex> lock(mutex);
    holding = hold;
    changed.notify_all();
  }
  // Whether `count` writes reached the reader within the hang deadline.
  bool Reached(int count) {
    std::unique_lock<std::mutex> lock(mutex);
    return changed.wait_for(lock, kHangDeadline, [&] { return calls >= count; });
  }
};

// A channel over a Reader, with the stop and the time in the test's hands. The looks at
// the stop are counted, so that a test knows the channel looked after a change.
struct ChannelFixture : testing::Test {
  std::shared_ptr<Reader> reader = std::make_shared<Reader>();
  std::shared_ptr<std::atomic<bool>> stopped = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<int>> looks = std::make_shared<std::atomic<int>>(0);
  std::shared_ptr<std::atomic<std::int64_t>> now_ms =
      std::make_shared<std::atomic<std::int64_t>>(1000);
  std::atomic<int> cut_short_notes{0};
  OutputChannel channel{"test-output", Seams()};

  ChannelFixture() {
    channel.on_cut_short = [this] { ++cut_short_notes; };
  }
  ~ChannelFixture() override { reader->Hold(false); }  // a write given up on may end

  OutputChannel::Seams Seams() {
    OutputChannel::Seams seams;
    seams.write = [reader = reader](const char* data, std::size_t size) {
      return reader->Write(data, size);
    };
    seams.stopped = [stopped = stopped, looks = looks] {
      ++*looks;
      return stopped->load();
    };
    seams.now = [now_ms = now_ms] {
      return OutputChannel::Clock::time_point(std::chrono::milliseconds(now_ms->load()));
    };
    return seams;
  }

  // Waits until the channel looked at the stop twice more: once a look may have begun
  // before a change, the next one began after it.
  bool LookedAgain() {
    const int after = looks->load() + 2;
    return HoldsWithin(kHangDeadline, [&] { return looks->load() >= after; });
  }

  std::future<OutputChannel::Written> WriteAside(std::string text) {
    return std::async(std::launch::async, [this, text] { return channel.Write(text); });
  }
};

bool Pending(std::future<OutputChannel::Written>& write) {
  return write.wait_for(0s) != std::future_status::ready;
}

using OutputChannelTest = ChannelFixture;
using OutputChannelConcurrent = ChannelFixture;

TEST_F(OutputChannelConcurrent, WritesOfManyThreadsArriveWholeAndInEachThreadsOrder) {
  constexpr int kThreads = 4, kLines = 200;
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t)
    writers.emplace_back([this, t] {
      for (int k = 0; k < kLines; ++k)
        EXPECT_EQ(
            channel.Write("writer " + std::to_string(t) + " line " + std::to_string(k) + "\n"),
            OutputChannel::Written::kAll);
    });
  for (auto& writer : writers) writer.join();
  std::vector<int> next(kThreads, 0);
  std::size_t at = 0;
  const std::string& taken = reader->taken;
  while (at < taken.size()) {
    const std::size_t end = taken.find('\n', at);
    ASSERT_NE(end, std::string::npos);
    int t = -1, k = -1;
    ASSERT_EQ(std::sscanf(taken.substr(at, end - at).c_str(), "writer %d line %d", &t, &k), 2);
    ASSERT_TRUE(t >= 0 && t < kThreads);
    EXPECT_EQ(k, next[t]++) << "writer " << t;
    at = end + 1;
  }
  EXPECT_EQ(next, std::vector<int>(kThreads, kLines));
}

TEST_F(OutputChannelTest, AFailedWriteIsToldAndNothingMoreIsTried) {
  reader->refuse = EPIPE;
  EXPECT_EQ(channel.Write("first\n"), OutputChannel::Written::kFailed);
  EXPECT_EQ(channel.Failure(), EPIPE);
  EXPECT_EQ(channel.Write("second\n"), OutputChannel::Written::kFailed);
  EXPECT_EQ(reader->calls, 1);
  EXPECT_FALSE(channel.CutShort());
}

TEST_F(OutputChannelConcurrent, AHeldWriteIsGivenUpOnlyOnceTheGraceAfterAStopHasPassed) {
  reader->Hold(true);
  auto first = WriteAside("first\n");
  ASSERT_TRUE(reader->Reached(1));
  auto second = WriteAside("second\n");  // waits for its turn

  // No stop: the write waits for as long as the reader takes.
  *now_ms += 3'600'000;
  ASSERT_TRUE(LookedAgain());
  EXPECT_TRUE(Pending(first));

  // A stop: the grace counts from the first look that saw it.
  const std::int64_t stop_ms = now_ms->load();
  *stopped = true;
  ASSERT_TRUE(LookedAgain());
  *now_ms = stop_ms + std::chrono::milliseconds(OutputChannel::kStopGrace).count() - 1;
  ASSERT_TRUE(LookedAgain());
  EXPECT_TRUE(Pending(first)) << "given up before the grace passed";

  *now_ms = stop_ms + std::chrono::milliseconds(OutputChannel::kStopGrace).count();
  ASSERT_EQ(first.wait_for(kHangDeadline), std::future_status::ready);
  EXPECT_EQ(first.get(), OutputChannel::Written::kCutShort);
  ASSERT_EQ(second.wait_for(kHangDeadline), std::future_status::ready);
  EXPECT_EQ(second.get(), OutputChannel::Written::kDropped);
  EXPECT_EQ(channel.Write("third\n"), OutputChannel::Written::kDropped);
  EXPECT_TRUE(channel.CutShort());
  EXPECT_EQ(channel.Failure(), 0) << "output given up after a stop is no failed write";
  EXPECT_EQ(cut_short_notes.load(), 1);
  std::lock_guard<std::mutex> lock(reader->mutex);
  EXPECT_EQ(reader->calls, 1) << "nothing after the write given up reaches the reader";
}

TEST_F(OutputChannelConcurrent, AfterAStopTheGraceCountsFromAWritesOwnStart) {
  // A write that begins long after the stop still gets the whole grace, and a reader
  // that takes what comes takes everything.
  *stopped = true;
  EXPECT_EQ(channel.Write("summary\n"), OutputChannel::Written::kAll);
  *now_ms += 60'000;
  reader->Hold(true);
  auto held = WriteAside("result\n");
  ASSERT_TRUE(reader->Reached(2));
  ASSERT_TRUE(LookedAgain());
  EXPECT_TRUE(Pending(held));
  reader->Hold(false);
  ASSERT_EQ(held.wait_for(kHangDeadline), std::future_status::ready);
  EXPECT_EQ(held.get(), OutputChannel::Written::kAll);
  EXPECT_EQ(reader->taken, "summary\nresult\n");
  EXPECT_EQ(cut_short_notes.load(), 0);
}

}  // namespace
