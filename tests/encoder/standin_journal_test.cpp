// The stand-in's call journal keeps the latest calls only: a host that streams for
// days, polling the status every second, must not see it grow as if the plug-in leaked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "encoder_standin/standin_test_api.h"
#include "support/standin_library.h"

namespace {

class StandinJournalBound : public ::testing::Test {
 protected:
  void SetUp() override { qrnlTestReset(); }
  void TearDown() override { qrnlTestReset(); }
  void Calls(int count) {
    for (int i = 0; i < count; ++i) library.qrnlEncoderGetVersionNumberString();
  }
  CEncoderLibrary& library = LoadedStandinLibrary();
};

const std::string kCall = R"(GetVersionNumberString() -> "1.0.0-standin")";

TEST_F(StandinJournalBound, KeepsTheLatestCallsAndSaysHowManyWentBefore) {
  // Twice the limit's worth of lines.
  const int calls = static_cast<int>(2 * kJournalTextLimit / (kCall.size() + 1));
  Calls(calls);
  const std::vector<std::string> lines = StandinJournal();
  ASSERT_GT(lines.size(), 2u);
  const std::size_t kept = lines.size() - 1;
  EXPECT_EQ(lines.front(), "... " + std::to_string(calls - static_cast<int>(kept)) + " earlier calls dropped");
  EXPECT_EQ(lines.back(), kCall);
  EXPECT_LE(kept * (kCall.size() + 1), kJournalTextLimit);
  EXPECT_GT((kept + 1) * (kCall.size() + 1), kJournalTextLimit) << "it keeps as much as the limit allows";
  // The count's line was made by no thread; the calls' lines keep their thread.
  EXPECT_EQ(qrnlTestJournalThread(0), 0u);
  EXPECT_EQ(qrnlTestJournalThread(1), qrnlTestThreadTag());
  EXPECT_EQ(qrnlTestJournalThread(static_cast<int>(kept)), qrnlTestThreadTag());
  EXPECT_EQ(qrnlTestJournalThread(static_cast<int>(kept) + 1), 0u);

  // Cleared, it starts afresh: the calls since, and no count.
  qrnlTestClearJournal();
  Calls(2);
  EXPECT_EQ(StandinJournal(), (std::vector<std::string>{kCall, kCall}));
  EXPECT_EQ(qrnlTestJournalThread(0), qrnlTestThreadTag());
}

}  // namespace
