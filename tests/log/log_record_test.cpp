/*
 * Tests how a log record is built, how the logging statements and loggers filter and deliver it,
 * and how set-up changes levels and sinks. A record takes its time on construction; a logger
 * passes it to its list of sinks if the level admits it. Tests swap in their own parts: a fake or
 * counting clock, small sinks that note what reaches them, or LogCapture for the process-wide
 * loggers.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "log/log.h"
#include "log/log_queue.h"
#include "log/log_setup.h"
#include "platform/system_clock.h"
#include "recording_sink.h"
#include "support/fake_wall_clock.h"
#include "support/log_capture.h"

namespace {

TEST(LogLevelName, NamesEveryLevelAndNoneOutside) {
  const std::pair<LogLevel, const char*> cases[] = {
      {1, "FATAL"}, {2, "ERROR"}, {3, "WARN"},  {4, "INFO"},  {5, "VERB"},
      {6, "VERB2"}, {7, "VERB3"}, {8, "VERB4"}, {9, "VERB5"}, {10, "DEBUG"},
      {0, "NONE"},  {11, "NONE"}, {-1, "NONE"}};
  for (const auto& [level, name] : cases) EXPECT_STREQ(LogLevelName(level), name) << level;
}

TEST(LogRecord, MessageIncludesTextAppendedBetweenCalls) {
  CLogRecord record(LL_INFO, "", 1, "", nullptr);
  record.stream << L"ab";
  EXPECT_STREQ(record.GetMessage(), L"ab");
  // Text appended after a read still counts: GetMessage gives the text so far and does not close
  // the stream.
  record.stream << L"cd";
  EXPECT_STREQ(record.GetMessage(), L"abcd");
}

TEST(LogRecord, FunctionNameIsTheWordBeforeTheParenthesis) {
  // The name runs from the last space before the parenthesis up to it; "main" without a
  // parenthesis is taken whole, and a parenthesis at the start gives an empty name.
  const std::pair<const char*, const char*> cases[] = {{"void CFoo::Bar(int)", "CFoo::Bar"},
                                                       {"Bar(int)", "Bar"},
                                                       {"int main()", "main"},
                                                       {"main", "main"},
                                                       {"(x)", ""},
                                                       {"", ""}};
  for (const auto& [function, name] : cases) {
    CLogRecord record(LL_INFO, function, 1, "", nullptr);
    EXPECT_STREQ(record.GetFunctionName(), name) << function;
  }
}

TEST(LogRecord, TakesTimeFromTheClockAndTheCallingThread) {
  FakeWallClock clock(1709647629'042123);
  CLogRecord record(LL_WARN, "", 77, "", nullptr);
  EXPECT_EQ(record.GetTime()->seconds, 1709647629);
  EXPECT_EQ(record.GetTime()->microseconds, 42123u);
  EXPECT_EQ(record.GetThis(), nullptr);
  EXPECT_EQ(record.GetLine(), 77);
  EXPECT_STREQ(record.GetFunctionSignature(), "");
}

TEST(LogRecord, FileTimeConversionStartsAt1970) {
  EXPECT_EQ(platform::FileTimeToUnixMicros(116444736000000000ull), 0u);
  // A FILETIME counts steps of 100 nanoseconds, so 15 steps are 1.5 microseconds and are cut to 1.
  // The next case is one day at 10,000,000 steps a second.
  EXPECT_EQ(platform::FileTimeToUnixMicros(116444736000000000ull + 15), 1u);
  EXPECT_EQ(platform::FileTimeToUnixMicros(116444736000000000ull + 10'000'000ull * 86400),
            86400'000000u);
}

// Counts records built: each record reads the clock once.
std::atomic<int> g_clockReads{0};
std::uint64_t CountingClock() {
  ++g_clockReads;
  return 0;
}
std::atomic<int> g_pieceEvaluations{0};
const char* Piece() {
  ++g_pieceEvaluations;
  return "piece";
}

TEST(LogStatement, BelowTheLevelBuildsNoRecordAndConvertsNothing) {
  LogCapture log(LL_INFO);
  const auto previous = platform::SetSystemClockOverride(&CountingClock);
  g_clockReads = 0;
  g_pieceEvaluations = 0;
  // Arguments are evaluated only when the level admits the statement, so code must not rely on
  // side effects of a call placed there.
  LOGM(LL_VERB, "skipped ", Piece());
  LOGA(LL_DEBUG, "skipped ", Piece());
  EXPECT_EQ(g_clockReads, 0);
  EXPECT_EQ(g_pieceEvaluations, 0);
  LOGM(LL_INFO, "kept ", Piece());
  // Put back before the checks, since the override would otherwise outlive this test.
  platform::SetSystemClockOverride(previous);
  EXPECT_EQ(g_clockReads, 1);
  EXPECT_EQ(g_pieceEvaluations, 1);
  EXPECT_EQ(log.Texts(), std::vector<std::string>{"kept piece"});
}

TEST(LogStatement, AppendsEveryKindOfPiece) {
  LogCapture log;
  const char* nullText = nullptr;
  const std::string text = "s\xC3\xA9";
  // A null C string prints as (null), the view ends after 2 characters, and hex stays in force
  // until dec: 255 gives ff, then 255.
  LOGM(LL_INFO, "a", nullText, text, std::string_view("view", 2), L"w", std::wstring(L"W"), 'c', 42,
       " ", -1.5, " ", std::hex, 255, std::dec, " ", 255, " ", true);
  EXPECT_EQ(log.Texts(), std::vector<std::string>{"a(null)s\xC3\xA9viwWc42 -1.5 ff 255 1"});
}

TEST(Logger, AdmitsRecordsUpToItsLevel) {
  struct Case {
    LogLevel loggerLevel, recordLevel;
    bool written;
  } cases[] = {{4, 4, true}, {4, 5, false}, {0, 1, false}, {11, 10, true}, {-3, 1, false}};
  // A record passes when its level is not above the logger's. A logger level of 0 or below admits
  // not even FATAL, which is 1; 11 lies beyond DEBUG and admits it.
  for (const auto& c : cases) {
    CLoggerBase logger(c.loggerLevel);
    RecordingSink sink;
    logger.SetSinks({&sink});
    CLogRecord record(c.recordLevel, "", 1, "", nullptr);
    logger.Write(record);
    EXPECT_EQ(sink.Records().size(), c.written ? 1u : 0u)
        << c.loggerLevel << " / " << c.recordLevel;
  }
}

TEST(Logger, WritesToEverySinkInOrderAndSharesEqualLists) {
  CLoggerBase logger(LL_DEBUG);
  std::vector<int> order;
  struct OrderSink : ILogSink {
    std::vector<int>* order;
    int id;
    void Write(const CLogRecord&) override { order->push_back(id); }
  } first, second;
  first.order = second.order = &order;
  first.id = 1;
  second.id = 2;
  // Listed in reverse of the ids, so that writing in id or declaration order would fail.
  logger.SetSinks({&second, &first});
  CLogRecord record(LL_INFO, "", 1, "", nullptr);
  logger.Write(record);
  EXPECT_EQ(order, (std::vector<int>{2, 1}));
  logger.SetSinks({&first});
  logger.SetSinks({&second, &first});
  EXPECT_EQ(logger.GetSinks(), (std::vector<ILogSink*>{&second, &first}));
}

// Writers must see one whole list or the other while set-up swaps them.
TEST(LoggerConcurrent, WritersNeverSeeAListBeingRebuilt) {
  CLoggerBase logger(LL_DEBUG);
  struct TallySink : ILogSink {
    std::atomic<int> count{0};
    // Relaxed counting is enough because the totals are read after the joins, which make the
    // increments visible.
    void Write(const CLogRecord&) override { count.fetch_add(1, std::memory_order_relaxed); }
  } a1, a2, b1, b2, b3;
  logger.SetSinks({&a1, &a2});
  std::atomic<bool> stop{false};
  std::thread setup([&] {
    for (int i = 0; i < 2000; ++i) {
      logger.SetSinks({&b1, &b2, &b3});
      logger.SetSinks({&a1, &a2});
    }
    stop = true;
  });
  std::vector<std::thread> writers;
  for (int t = 0; t < 3; ++t)
    writers.emplace_back([&] {
      // Each writer has its own record, so the threads share just the logger and its sinks.
      CLogRecord record(LL_INFO, "", 1, "", nullptr);
      while (!stop) logger.Write(record);
    });
  setup.join();
  for (auto& w : writers) w.join();
  // Had a write gone through a half-built list, the sinks of one group would differ in count.
  EXPECT_EQ(a1.count, a2.count);
  EXPECT_EQ(b1.count, b2.count);
  EXPECT_EQ(b2.count, b3.count);
}

TEST(LogSetup, LevelChangeReachesBothLoggers) {
  LogCapture log(LL_VERB3);
  EXPECT_EQ(GetSavedLogLevel(), LL_VERB3);
  EXPECT_EQ(CLogger::Instance()->GetLevel(), LL_VERB3);
  EXPECT_EQ(CAsyncLogger::Instance()->GetLevel(), LL_VERB3);
  LOGA(LL_VERB3, "async kept");
  LOGA(LL_VERB4, "async dropped");
  EXPECT_EQ(log.Texts(), std::vector<std::string>{"async kept"});
}

TEST(LogSetup, InstanceCreationKeepsAnInstalledHostSink) {
  LogCapture log;
  PrepareLoggersForInstance();
  // The sink LogCapture relies on must still be there, alone and not added a second time.
  EXPECT_EQ(CLogger::Instance()->GetSinks(), std::vector<ILogSink*>{&CHostLogSink::Instance()});
  EXPECT_TRUE(IsLogQueueReady());
}

}  // namespace
