/*
 * Tests the bounded log queue directly, through the process-wide ring behind LOGA, and under
 * several threads. LOGA puts a record in the ring if the async logger's level admits it;
 * FlushLogQueue later drains the ring to the main logger, which filters again before its sinks see
 * the record. Captured output is read through LogCapture, whose Texts drains the ring first, while
 * Lines(false) does not. The threaded tests identify records by unique numbers or texts, to show
 * that none is lost or repeated.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "log/log.h"
#include "log/log_queue.h"
#include "log/log_setup.h"
#include "recording_sink.h"
#include "support/fake_wall_clock.h"
#include "support/log_capture.h"

namespace {

CLogQueueEntry Entry(long long line) {
  CLogQueueEntry entry;
  entry.line = line;
  entry.message.Assign(("m" + std::to_string(line)).c_str());
  return entry;
}

TEST(LogQueue, DropsWhenFullAndDeliversInPositionOrder) {
  auto ring = std::make_unique<CLogQueue>();
  // 1024 entries fit; the one numbered 1024, counting from 0, is refused and counted as dropped,
  // and it does not displace an older entry.
  for (long long i = 0; i < 1025; ++i) {
    CLogQueueEntry entry = Entry(i);
    EXPECT_EQ(ring->TryPush(entry), i < 1024) << i;
  }
  EXPECT_EQ(ring->Dropped(), 1u);
  CLogQueueEntry out;
  for (long long i = 0; i < 1024; ++i) {
    ASSERT_TRUE(ring->TryPop(out));
    EXPECT_EQ(out.line, i);
    EXPECT_EQ(out.message.View(), "m" + std::to_string(i));
  }
  EXPECT_FALSE(ring->TryPop(out));
}

TEST(LogQueue, PositionsKeepGrowingPastTheCapacity) {
  auto ring = std::make_unique<CLogQueue>();
  CLogQueueEntry out;
  for (long long i = 0; i < 3000; ++i) {
    CLogQueueEntry entry = Entry(i);
    ASSERT_TRUE(ring->TryPush(entry));
    // Draining after every seventh push keeps the ring from filling; the last 4 of the 3000
    // entries are left for the loop below. That loop ends on a failed pop, which must leave the
    // last entry in out.
    if (i % 7 == 6)
      while (ring->TryPop(out)) {
      }
  }
  while (ring->TryPop(out)) {
  }
  EXPECT_EQ(out.line, 2999);
  EXPECT_EQ(ring->EnqueuePosition(), 3000u);
  EXPECT_EQ(ring->DequeuePosition(), 3000u);
  EXPECT_EQ(ring->Dropped(), 0u);
}

// Through the process ring: LOGA fills it, FlushLogQueue drains it to the host.
class ProcessLogQueueTest : public ::testing::Test {
 protected:
  void SetUp() override { log.Clear(); }
  LogCapture log{LL_INFO};
};

TEST_F(ProcessLogQueueTest, TheRingKeeps1024RecordsAndDropsThe1025th) {
  // The count belongs to the process and earlier tests may have raised it, so only the difference
  // is compared.
  const std::uint64_t droppedBefore = LogQueueDroppedCount();
  for (int i = 0; i < 1025; ++i) LOGA(LL_INFO, "record ", i);
  EXPECT_TRUE(log.Lines(false).empty());
  EXPECT_EQ(LogQueueDroppedCount(), droppedBefore + 1);
  const auto texts = log.Texts();
  ASSERT_EQ(texts.size(), 1024u);
  for (int i = 0; i < 1024; ++i) EXPECT_EQ(texts[i], "record " + std::to_string(i));
  FlushLogQueue();  // an empty ring writes nothing
  EXPECT_EQ(log.Lines().size(), 1024u);
}

TEST_F(ProcessLogQueueTest, BothLoggersFilterByTheirLevel) {
  LOGA(LL_VERB4, "filtered by the async logger");
  LOGA(LL_INFO, "filtered by the main logger");
  // The INFO record is already in the ring; raising the level before the drain makes the main
  // logger reject it.
  log.SetLevel(LL_WARN);
  EXPECT_TRUE(log.Texts().empty());
  LOGA(LL_WARN, "kept");
  EXPECT_EQ(log.Texts(), std::vector<std::string>{"kept"});
}

TEST_F(ProcessLogQueueTest, AFlushedRecordKeepsItsFields) {
  RecordingSink sink;
  CLogger::Instance()->SetSinks({&sink});
  FakeWallClock clock(1709647629'042123);
  CLogRecord record(LL_WARN, "void F(int)", 812, "sig", &sink);
  record.stream << L"abc";
  CAsyncLogger::Instance()->Write(record);
  FlushLogQueue();
  // Put the host sink back before an assertion can leave the test: the logger still points to the
  // local sink.
  CLogger::Instance()->SetSinks({&CHostLogSink::Instance()});
  const auto records = sink.Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].time.seconds, 1709647629);
  EXPECT_EQ(records[0].time.microseconds, 42123u);
  EXPECT_EQ(records[0].level, LL_WARN);
  EXPECT_EQ(records[0].threadId, record.GetThreadId());
  // The ring does not carry the object pointer, though the record was given one.
  EXPECT_EQ(records[0].object, nullptr);
  EXPECT_EQ(records[0].line, 812);
  EXPECT_EQ(records[0].function, "F");
  EXPECT_EQ(records[0].message, L"abc");
}

TEST(LogQueueConcurrent, EveryRecordIsDeliveredExactlyOnce) {
  auto ring = std::make_unique<CLogQueue>();
  constexpr int kProducers = 4, kConsumers = 3, kPerProducer = 5000;
  std::atomic<int> producersLeft{kProducers};
  std::vector<std::vector<long long>> taken(kConsumers);
  std::vector<std::thread> threads;
  for (int p = 0; p < kProducers; ++p)
    threads.emplace_back([&, p] {
      for (int i = 0; i < kPerProducer; ++i) {
        CLogQueueEntry entry = Entry(static_cast<long long>(p) * kPerProducer + i);
        while (!ring->TryPush(entry)) std::this_thread::yield();  // full: wait for the consumers
      }
      --producersLeft;
    });
  for (int c = 0; c < kConsumers; ++c)
    threads.emplace_back([&, c] {
      CLogQueueEntry out;
      for (;;) {
        // Read before draining: if the producers had finished by then, a ring found empty stays
        // empty. Read afterwards, entries pushed between the last pop and the check would be left
        // behind.
        const bool done = producersLeft == 0;
        while (ring->TryPop(out)) taken[c].push_back(out.line);
        if (done) break;
        std::this_thread::yield();
      }
    });
  for (auto& t : threads) t.join();
  std::vector<long long> all;
  for (const auto& part : taken) all.insert(all.end(), part.begin(), part.end());
  std::sort(all.begin(), all.end());
  ASSERT_EQ(all.size(), static_cast<std::size_t>(kProducers * kPerProducer));
  // The numbers run from 0 to 19999 without gaps, so after sorting, a lost or repeated one puts
  // its neighbours off their index.
  for (std::size_t i = 0; i < all.size(); ++i) ASSERT_EQ(all[i], static_cast<long long>(i));
  // Each consumer sees one producer's records in that producer's order.
  for (const auto& part : taken) {
    std::vector<long long> last(kProducers, -1);
    for (long long line : part) {
      // The division recovers the producer: 12345 is entry 2345 of producer 2.
      EXPECT_GT(line, last[line / kPerProducer]);
      last[line / kPerProducer] = line;
    }
  }
}

TEST(LogQueueConcurrent, ConcurrentFlushesDeliverEachLoggedRecordOnce) {
  LogCapture log(LL_INFO);
  constexpr int kProducers = 4, kFlushers = 3, kPerProducer = 250;
  std::atomic<int> producersLeft{kProducers};
  std::vector<std::thread> threads;
  for (int p = 0; p < kProducers; ++p)
    threads.emplace_back([&, p] {
      // At most 4 x 250 records wait at once, so the ring never drops.
      for (int i = 0; i < kPerProducer; ++i) LOGA(LL_INFO, "p", p, " ", i);
      --producersLeft;
    });
  for (int f = 0; f < kFlushers; ++f)
    threads.emplace_back([&] {
      while (producersLeft > 0) FlushLogQueue();
      // Takes what was logged after this thread's last drain in the loop.
      FlushLogQueue();
    });
  for (auto& t : threads) t.join();
  auto texts = log.Texts();
  ASSERT_EQ(texts.size(), static_cast<std::size_t>(kProducers * kPerProducer));
  std::set<std::string> unique(texts.begin(), texts.end());
  EXPECT_EQ(unique.size(), texts.size());
}

}  // namespace
