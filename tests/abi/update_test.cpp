// The update lifecycle against the host's services: the log-drain timer, the processing
// object's own timer and event, in the right and the wrong orders.
#include "abi/abi_fixture.h"

namespace {

constexpr std::size_t kTimers = 0x48;
constexpr std::size_t kEvents = 0x70;

class AbiUpdate : public AbiTest {
 protected:
  void Unaligned(PluginInstance* instance) {
    Chunk chunk;
    d.ProcessAudio(instance, chunk.in + 1, chunk.out);
  }
  static constexpr const char* kUnaligned = "plugqrnl_ProcessAudio with unaligned pointers";
};

TEST_F(AbiUpdate, StartHoldsOneDrainTimerAndTheObjectsOwnTimerAndEvent) {
  PluginInstance* instance = Create();
  d.StartUpdate(instance, host.Handle());
  ASSERT_EQ(host.Live(kTimers).size(), 2u);
  EXPECT_EQ(host.Live(kEvents).size(), 1u);
  // The log-drain timer is made first; each tick delivers the lines of the audio thread.
  const int drain = host.Live(kTimers)[0];
  Unaligned(instance);
  EXPECT_FALSE(log.Contains(kUnaligned));
  EXPECT_TRUE(host.Tick(drain));
  EXPECT_TRUE(log.Contains(kUnaligned));

  d.StartUpdate(instance, host.Handle());  // again, without a stop: replaced, not doubled
  EXPECT_EQ(host.Live(kTimers).size(), 2u);
  EXPECT_EQ(host.Live(kEvents).size(), 1u);
  EXPECT_EQ(log.Count("unexpected"), 0u);
}

TEST_F(AbiUpdate, StopDeliversQueuedLinesAndLetsGoOfEveryHostObject) {
  PluginInstance* instance = Create();
  d.StartUpdate(instance, host.Handle());
  Unaligned(instance);
  d.StopUpdate(instance);
  EXPECT_TRUE(log.Contains(kUnaligned));
  EXPECT_TRUE(host.Live(kTimers).empty());
  EXPECT_TRUE(host.Live(kEvents).empty());
  d.StartUpdate(instance, host.Handle());  // connects again
  EXPECT_EQ(host.Live(kTimers).size(), 2u);
}

TEST_F(AbiUpdate, TerminateDetachesAndNeverStartedDoesNothing) {
  PluginInstance* instance = Create();
  host.ClearCalls();
  d.TerminateUpdate(instance);
  d.StopUpdate(instance);
  EXPECT_TRUE(host.Calls().empty());
  d.StartUpdate(instance, host.Handle());
  d.TerminateUpdate(instance);  // without a stop: the timers and listener go too
  EXPECT_TRUE(host.Live(kTimers).empty());
  EXPECT_TRUE(host.Live(kEvents).empty());
  d.TerminateUpdate(instance);
}

TEST_F(AbiUpdate, DeletingAConnectedInstanceLetsGoOfTheHostFirst) {
  PluginInstance* instance = Create();
  d.StartUpdate(instance, host.Handle());
  Unaligned(instance);
  Delete(instance);
  EXPECT_TRUE(log.Contains(kUnaligned));
  EXPECT_TRUE(host.Live(kTimers).empty());
  EXPECT_TRUE(host.Live(kEvents).empty());
  EXPECT_EQ(log.Count("unexpected"), 0u);
}

}  // namespace
