// The update lifecycle against the host's services: the log-drain timer, the processing
// object's own timer and event, in the right and the wrong orders.
#include <string>
#include <vector>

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

TEST_F(AbiUpdate, AudioLinesReachTheHostUnderTheirOwnInstanceWhoeverDrainsThem) {
  PluginInstance* a = Create(256, "instA");
  PluginInstance* b = Create(256, "instB");
  d.StartUpdate(a, host.Handle());
  const int drainOfA = host.Live(kTimers)[0];
  d.StartUpdate(b, host.Handle());
  log.Clear();
  // A line of B, then one logged for no instance, both drained by A's timer, whose
  // thread works under A's header: B's keeps B's, the other carries no header at all.
  Unaligned(b);
  Chunk chunk;
  d.ProcessAudio(nullptr, chunk.in, chunk.out);
  ASSERT_TRUE(host.Tick(drainOfA));
  const std::vector<std::string> drainedByTimer = {
      "[instB] plugqrnl_ProcessAudio with unaligned pointers",
      "plugqrnl_ProcessAudio without valid instance"};
  std::vector<std::string> texts;
  for (const PluginLogLine& line : log.Lines()) texts.push_back(line.text);
  EXPECT_EQ(texts, drainedByTimer);

  // The same when A's stop drains the ring on the host's control thread.
  log.Clear();
  Unaligned(b);
  d.ProcessAudio(nullptr, chunk.in, chunk.out);
  d.StopUpdate(a);
  texts.clear();
  for (const PluginLogLine& line : log.Lines()) texts.push_back(line.text);
  EXPECT_EQ(texts, drainedByTimer);
}

// A host whose timers and events cannot be made: every object it refused is said once,
// and no entry gets a null object back (the fake host fails the test on one), through a
// whole life with audio, host values and a state file change.
TEST_F(AbiUpdate, HostThatMakesNoTimerOrEventIsNeverHandedANullObject) {
  host.FailCreate(kTimers);
  host.FailCreate(kEvents);
  PluginInstance* instance = Create();
  d.SetMetadata(instance, "enc.level", "3");
  d.StartUpdate(instance, host.Handle());
  Chunk chunk;
  d.ProcessAudio(instance, chunk.in, chunk.out);
  d.SetMetadata(instance, "enc.level", "4");
  d.StopUpdate(instance);
  d.StartUpdate(instance, host.Handle());
  d.TerminateUpdate(instance);
  Delete(instance);
  EXPECT_EQ(host.Calls(), (std::vector<std::string>{"+0x48 1 -> null", "+0x48 1 -> null",
                                                    "+0x70 -> null", "+0x48 1 -> null",
                                                    "+0x48 1 -> null", "+0x70 -> null"}));
  EXPECT_EQ(log.Count("[abi] Creating a host timer failed"), 4u);
  EXPECT_EQ(log.Count("[abi] Creating a host manual event failed"), 2u);
  EXPECT_EQ(log.Count("unexpected"), 0u);
}

TEST_F(AbiUpdate, WithoutAServicesTableStartUpdateRefusesAndTheInstanceLivesOn) {
  PluginInstance* instance =
      d.CreateInstance3(nullptr, "", "bare", "", "", nullptr, parameters, 256);
  ASSERT_NE(instance, nullptr);
  instances.push_back(instance);
  d.StartUpdate(instance, host.Handle());
  const PluginLogLine line = log.Find("StartUpdate");
  EXPECT_EQ(line.text, "[bare] No host services table, StartUpdate ignored");
  EXPECT_EQ(line.level, 2);
  EXPECT_TRUE(host.Calls().empty());
  // Audio, clients and the other update callbacks carry on as for an unconnected one.
  Chunk chunk;
  d.ProcessAudio(instance, chunk.in, chunk.out);
  PluginClient* client = d.NewClient(instance);
  EXPECT_EQ(Ask(client, R"({"get":null})").rfind(R"({"get":)", 0), 0u);
  d.DeleteClient(client);
  d.StopUpdate(instance);
  d.TerminateUpdate(instance);
  EXPECT_EQ(log.Count("unexpected"), 0u);
}

}  // namespace
