/*
 * Checks the priority mapping and the calls that read and set the current thread's priority and
 * affinity. The fixture puts a fake scheduler under those calls and captures the log, so values
 * and failures can be injected. The last test uses the system itself.
 */
#include "processing/thread_control.h"

#include <gtest/gtest.h>

#include <thread>

#include "support/fake_thread_sched.h"
#include "support/log_capture.h"

namespace {

TEST(ThreadControl, MapThreadPriorityLowersEachPriorityAboveNormal) {
  // Among these cases only 15, 2 and 1 change, to 2, 1 and 0; 3, 14 and 16 pass through although
  // they are positive too.
  const std::pair<std::int32_t, std::int32_t> cases[] = {
      {15, 2}, {2, 1}, {1, 0}, {0, 0}, {-1, -1}, {-15, -15}, {3, 3}, {14, 14}, {16, 16}};
  for (const auto& [in, out] : cases) EXPECT_EQ(MapThreadPriority(in), out) << in;
}

class ThreadControlSeam : public testing::Test {
 protected:
  // Bit 32 of the mask is set, so a cut to 32 bits would read back as 3 and fail.
  FakeThreadSched sched_{15, 0x1'0000'0003ull, 2};
  LogCapture log_;
};

TEST_F(ThreadControlSeam, InjectedValuesReachEveryThread) {
  std::int32_t priority = 0;
  std::uint64_t mask = 0;
  std::thread([&] {
    priority = GetCurrentThreadPriority();
    mask = GetCurrentThreadAffinity();
  }).join();
  EXPECT_EQ(priority, 15);
  EXPECT_EQ(mask, 0x1'0000'0003ull);
  EXPECT_TRUE(log_.Lines().empty());
}

TEST_F(ThreadControlSeam, SettingTheMaskKeepsTheGroup) {
  EXPECT_TRUE(SetCurrentThreadAffinity(0xF0));
  ASSERT_TRUE(sched_.LastSetAffinity().has_value());
  EXPECT_EQ(sched_.LastSetAffinity()->mask, 0xF0u);
  // The setter receives only a mask, so group 2 must come from the affinity it reads first.
  EXPECT_EQ(sched_.LastSetAffinity()->group, 2);
  EXPECT_TRUE(SetCurrentThreadPriority(-2));
  EXPECT_EQ(sched_.LastSetPriority(), -2);
}

TEST_F(ThreadControlSeam, AffinityFailuresLogAndReportZeroOrFalse) {
  sched_.FailAffinitySet(true);
  EXPECT_FALSE(SetCurrentThreadAffinity(1));
  EXPECT_EQ(log_.Texts(), std::vector<std::string>{"Failed to set thread affinity"});

  log_.Clear();
  sched_.FailAffinityRead(true);
  EXPECT_EQ(GetCurrentThreadAffinity(), 0u);
  // The set failure is still switched on, yet the logged text is about reading: the read comes
  // first and ends the call.
  EXPECT_FALSE(SetCurrentThreadAffinity(1));
  EXPECT_EQ(log_.Texts(), (std::vector<std::string>{"Failed to get thread affinity",
                                                    "Failed to get thread affinity"}));
  EXPECT_EQ(log_.Count(LL_ERROR), 2u);
}

// The system's own calls, on a thread of the test's own.
TEST(ThreadControlSystem, ReadsAndRestoresTheCallingThreadsSettings) {
  // Changes are made on a short-lived thread, so the test runner's own thread keeps its settings.
  std::thread([] {
    const std::int32_t priority = GetCurrentThreadPriority();
    EXPECT_TRUE(priority == 0 || priority == 15 || (priority >= -15 && priority <= 2)) << priority;
    const std::uint64_t mask = GetCurrentThreadAffinity();
    ASSERT_NE(mask, 0u);
    // Isolates the lowest set bit: 1100 in binary gives 0100. A bit taken from the current mask is
    // a processor this thread may already use.
    const std::uint64_t lowest = mask & (~mask + 1);
    EXPECT_TRUE(SetCurrentThreadAffinity(lowest));
    EXPECT_EQ(GetCurrentThreadAffinity(), lowest);
    EXPECT_TRUE(SetCurrentThreadAffinity(mask));
    EXPECT_EQ(GetCurrentThreadAffinity(), mask);
    EXPECT_TRUE(SetCurrentThreadPriority(0));
    EXPECT_EQ(GetCurrentThreadPriority(), 0);
  }).join();
}

}  // namespace
