// Deleting an instance: the teardown runs to its end whatever a step throws, and every
// line logged while the instance is taken apart reaches the host before DeleteInstance
// returns.
#include "abi/abi_fixture.h"
#include "encoder_standin/standin_test_api.h"

namespace {

constexpr std::size_t kTimers = 0x48;
constexpr std::size_t kEvents = 0x70;
constexpr const char* kUnaligned = "plugqrnl_ProcessAudio with unaligned pointers";

using AbiDelete = AbiTest;

TEST_F(AbiDelete, AHostLoggerThatThrowsStopsNoStepOfTheTeardown) {
  PluginInstance* instance = Create();
  d.StartUpdate(instance, host.Handle());
  // Two queued lines: the host's logger throws at the first, the second waits behind it.
  Chunk chunk;
  d.ProcessAudio(instance, chunk.in + 1, chunk.out);
  d.ProcessAudio(instance, chunk.in + 1, chunk.out);
  log.ThrowAtNextLine();
  Delete(instance);
  EXPECT_TRUE(host.Live(kTimers).empty());
  EXPECT_TRUE(host.Live(kEvents).empty());
  EXPECT_EQ(log.Count(kUnaligned), 1u);
  const PluginLogLine failure = log.Find("DeleteInstance: unexpected exception: ");
  EXPECT_EQ(failure.text, "[abi] DeleteInstance: unexpected exception: host log failed");
  EXPECT_EQ(failure.level, 2);
}

TEST_F(AbiDelete, LinesTheEncoderLogsAsItIsDeletedArriveBeforeDeleteReturns) {
  qrnlTestReset();
  PluginInstance* instance = Create();
  d.StartUpdate(instance, host.Handle());
  Chunk chunk;
  d.ProcessAudio(instance, chunk.in, chunk.out);  // audio has come: the encoder is wanted
  const std::vector<int> timers = host.Live(kTimers);
  ASSERT_EQ(timers.size(), 2u);
  ASSERT_TRUE(host.Tick(timers[1]));  // the instance's own timer creates it
  ASSERT_EQ(qrnlTestLiveInstances(), 1);
  qrnlTestSetPartingLog("parting line\n");
  Delete(instance);
  qrnlTestSetPartingLog(nullptr);
  EXPECT_EQ(qrnlTestLiveInstances(), 0);
  EXPECT_EQ(log.Count("parting line"), 1u);
}

}  // namespace
