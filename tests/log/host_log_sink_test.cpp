/*
 * Checks what the host log sink sends to the host's callback, and how the per-thread context text
 * that it puts before messages is set, cut and restored. The sink tests log through a LogCapture
 * and read back the lines it received; the ThreadLogContext tests work on the context directly and
 * read it with Context(). The context outlives a single test on its thread, so the tests empty it
 * again before they end.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>

#include "log/host_log_sink.h"
#include "log/log.h"
#include "log/logger.h"
#include "log/thread_log_context.h"
#include "support/log_capture.h"

namespace {

std::string Context() {
  char buffer[kThreadLogContextSize];
  GetThreadLogContext(buffer);
  return buffer;
}

// Leaves the calling thread's context empty again, whatever the test did.
class HostLogSinkTest : public ::testing::Test {
 protected:
  void TearDown() override { SetThreadLogContext(""); }
  LogCapture log;
};

TEST_F(HostLogSinkTest, PrefixesTheContextUnlessTheMessageBeginsWithIt) {
  struct Case {
    const char* context;
    const char* message;
    const char* sent;
  } cases[] = {
      {"[a] ", "hello", "[a] hello"},
      {"[a] ", "[a] hello", "[a] hello"},
      {"", "hello", "hello"},
      {"[abc] ", "[ab", "[abc] [ab"},  // shorter than the context: not a match
  };
  for (const auto& c : cases) {
    log.Clear();
    SetThreadLogContext(c.context);
    LOGM(LL_INFO, c.message);
    EXPECT_EQ(log.Texts(), std::vector<std::string>{c.sent}) << c.context << "|" << c.message;
  }
}

TEST_F(HostLogSinkTest, PassesTheRecordLevelUnchanged) {
  for (LogLevel level : {0, 1, 10, 11, -5}) {
    log.Clear();
    // The record goes straight to the sink, past the logging macros, so levels such as -5 and 11
    // show that the sink itself neither clamps nor filters.
    CLogRecord record(level, "", 1, "", nullptr);
    record.stream << L"x";
    CHostLogSink::Instance().Write(record);
    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, level);
  }
}

TEST_F(HostLogSinkTest, SendsTheMessageAsUtf8) {
  // U+00E9 becomes two bytes and U+4E2D three, so the expected text has five.
  LOGM(LL_INFO, L"\u00e9\u4e2d");
  EXPECT_EQ(log.Texts(), std::vector<std::string>{"\xC3\xA9\xE4\xB8\xAD"});
}

void OtherCallback(std::int32_t, const char*) {}

TEST_F(HostLogSinkTest, ReinstallingLeavesTheMainLoggerWithTheHostSinkOnce) {
  CLogger::Instance()->SetSinks({});
  // The same callback again changes nothing, not even the list.
  CHostLogSink::Instance().SetCallback(&OtherCallback, LL_INFO);
  // Emptied after the install, so that a repeated call which registered the sink again would show
  // up in the list.
  CLogger::Instance()->SetSinks({});
  CHostLogSink::Instance().SetCallback(&OtherCallback, LL_INFO);
  EXPECT_TRUE(CLogger::Instance()->GetSinks().empty());
  // Passing through null makes the next install a change again, which must put the sink back.
  // Comparing the whole list then proves that it is there exactly once.
  CHostLogSink::Instance().SetCallback(nullptr, LL_INFO);
  EXPECT_TRUE(CLogger::Instance()->GetSinks().empty());
  CHostLogSink::Instance().SetCallback(&OtherCallback, LL_INFO);
  EXPECT_EQ(CLogger::Instance()->GetSinks(), std::vector<ILogSink*>{&CHostLogSink::Instance()});
}

TEST_F(HostLogSinkTest, NullCallbackDropsRecords) {
  CHostLogSink::Instance().SetCallback(nullptr, LL_INFO);
  LOGM(LL_ERROR, "lost");
  EXPECT_TRUE(log.Lines().empty());
}

// The return value is 1 when the given text differs from the stored one and 0 when it is the same;
// emptying a set context counts as a change.
TEST(ThreadLogContext, ReportsWhetherTheTextChanged) {
  EXPECT_EQ(SetThreadLogContext("[one] "), 1);
  EXPECT_EQ(SetThreadLogContext("[one] "), 0);
  EXPECT_EQ(Context(), "[one] ");
  EXPECT_EQ(SetThreadLogContext(""), 1);
  EXPECT_EQ(Context(), "");
}

TEST(ThreadLogContext, CutsLongTextsTo127Bytes) {
  const std::string longText(200, 'x');
  EXPECT_EQ(SetThreadLogContext(longText.c_str()), 1);
  EXPECT_EQ(Context(), std::string(127, 'x'));
  // A text of 128 bytes or more never equals the cut one.
  EXPECT_EQ(SetThreadLogContext(longText.c_str()), 1);
  // The 127 bytes given now equal what the cut left in store, so this is no change.
  EXPECT_EQ(SetThreadLogContext(std::string(127, 'x').c_str()), 0);
  char raw[kThreadLogContextSize];
  GetThreadLogContext(raw);
  EXPECT_EQ(raw[127], '\0');
  // A character that the 128th byte would split goes whole; what is left after a
  // shorter text is not part of it.
  std::string accents;
  // 100 characters of two bytes make 200 bytes. The limit of 127 falls inside the 64th character,
  // so 63 whole ones, 126 bytes, remain.
  for (int i = 0; i < 100; ++i) accents += "\xC3\xA9";
  EXPECT_EQ(SetThreadLogContext(accents.c_str()), 1);
  EXPECT_EQ(Context(), accents.substr(0, 126));
  EXPECT_EQ(SetThreadLogContext("[short] "), 1);
  GetThreadLogContext(raw);
  // Compares the whole buffer, not just the text up to its terminator: after the 8 bytes of
  // "[short] " the rest must be zeros, with nothing left of the accents.
  EXPECT_EQ(std::string(raw, sizeof raw), "[short] " + std::string(sizeof raw - 8, '\0'));
  SetThreadLogContext("");
}

TEST(ThreadLogContext, ScopesNestAndRestoreAlsoOnException) {
  SetThreadLogContext("[outer] ");
  {
    ThreadLogContextScope inner("[inner] ");
    EXPECT_EQ(Context(), "[inner] ");
    {
      ThreadLogContextScope same("[inner] ");  // already current: restores nothing
      SetThreadLogContext("[changed] ");
    }
    // The change made inside the inner block stays, because `same` had nothing to put back.
    EXPECT_EQ(Context(), "[changed] ");
    try {
      ThreadLogContextScope failing("[failing] ");
      throw std::runtime_error("work failed");
    } catch (const std::runtime_error&) {
    }
    // Unwinding destroyed `failing` before the handler ran. It restores the text that was current
    // when it was built, "[changed] ", not the one of the enclosing scope.
    EXPECT_EQ(Context(), "[changed] ");
  }
  // `inner` puts back the text it saved at its start, although the context was changed since.
  EXPECT_EQ(Context(), "[outer] ");
  SetThreadLogContext("");
}

TEST(ThreadLogContext, BelongsToItsThread) {
  SetThreadLogContext("[main] ");
  std::string seen;
  // The join comes before `seen` is read, so the two threads do not race on it.
  std::thread([&] { seen = Context(); }).join();
  EXPECT_EQ(seen, "");
  SetThreadLogContext("");
}

}  // namespace
