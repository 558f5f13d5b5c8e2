// Runs in its own process: no logger may exist before the first test here.
#include <gtest/gtest.h>

#include "log/log.h"
#include "log/log_queue.h"
#include "log/log_setup.h"
#include "support/log_capture.h"

namespace {

int g_evaluations = 0;
const char* Piece() {
  ++g_evaluations;
  return "x";
}

TEST(LogStartup, StatementsAreSkippedUntilALoggerExistsAndItStartsAtTheSavedLevel) {
  ASSERT_EQ(CLogger::Instance(), nullptr);
  ASSERT_EQ(CAsyncLogger::Instance(), nullptr);
  LOGM(LL_FATAL, Piece());
  LOGA(LL_FATAL, Piece());
  EXPECT_EQ(g_evaluations, 0);
  FlushLogQueue();  // no ring yet: nothing happens

  SetLogLevel(LL_VERB3);  // before any logger: only the saved level changes
  EXPECT_EQ(CLogger::Instance(), nullptr);
  EXPECT_EQ(GetSavedLogLevel(), LL_VERB3);

  PrepareLoggersForInstance();
  ASSERT_NE(CLogger::Instance(), nullptr);
  EXPECT_EQ(CLogger::Instance()->GetLevel(), LL_VERB3);
  ASSERT_NE(CAsyncLogger::Instance(), nullptr);
  EXPECT_EQ(CAsyncLogger::Instance()->GetLevel(), LL_VERB3);
  EXPECT_EQ(CLogger::Instance()->GetSinks(), std::vector<ILogSink*>{&CHostLogSink::Instance()});

  // Without a host callback the records go nowhere, then a capture sees them.
  LOGM(LL_INFO, "unseen");
  LogCapture log;
  LOGM(LL_INFO, "seen");
  EXPECT_EQ(log.Texts(), std::vector<std::string>{"seen"});
}

}  // namespace
