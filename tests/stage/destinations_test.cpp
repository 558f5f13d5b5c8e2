// Destination synchronisation: destinations follow the settings by position, and the
// stream is reset when destinations come on after a time with none.
#include "encoder_standin/standin_test_api.h"
#include "stage_fixture.h"

namespace {

using StageDestinations = StageTest;
using Dests = std::vector<CDestSettings>;

// Keeps the journal's order, which the scenarios compare, and leaves out the settings calls. The
// prefix SetDestinationQoS also matches SetDestinationQoSEnabled. No line can start with two of
// the prefixes, so none is added twice.
std::vector<std::string> DestinationCalls() {
  std::vector<std::string> calls;
  for (const std::string& line : StandinJournal())
    for (const char* prefix :
         {"AddDestination", "RemoveDestination", "SetDestinationQoS", "ResetStream"})
      if (line.rfind(prefix, 0) == 0) calls.push_back(line);
  return calls;
}

// Host and port differ between the three, so a journal line shows which one was added.
const CDestSettings kA = Dest(true, "192.0.2.1", 8001);
const CDestSettings kB = Dest(true, "192.0.2.2", 8002);
const CDestSettings kC = Dest(true, "192.0.2.3", 8003);

// Works on a copy and keeps the address, so the item holds its position in the list while it is
// off.
CDestSettings Off(CDestSettings d) {
  d.on = false;
  return d;
}

// The list replaces the previous one as a whole; empty calls mean that the pass must touch no
// destination and must not reset the stream.
struct Step {
  const char* what;
  Dests dests;
  std::vector<std::string> calls;  // destination calls of that pass, in order
};

// The steps run on one owner, so each starts from the destinations and ids the step before left
// behind.
struct Scenario {
  const char* name;
  std::vector<Step> steps;  // the first step is the pass that creates the encoder
};

// The result is left off because the id depends on the history: ids count up and are not reused,
// so A added, removed and added again gets 0 and then 1.
const std::string kAddA = R"(AddDestination(#1, "192.0.2.1", "8001", 8, "", 1))";
const std::string kAddB = R"(AddDestination(#1, "192.0.2.2", "8002", 8, "", 1))";
const std::string kAddC = R"(AddDestination(#1, "192.0.2.3", "8003", 8, "", 1))";

TEST_F(StageDestinations, FollowTheSettingsByPosition) {
  // Each position is compared with what it held before. With the same address the QoS call is
  // repeated, using id -1 while the item is off, and an item switched on is added first. A changed
  // host, port, ttl or interface removes the old destination and adds the new one without a QoS
  // call. Positions beyond the new list are removed last, from the back. Turning [A, B, C] into
  // [B, C] therefore replaces id 0 by B as 3 and id 1 by C as 4, then removes id 2.
  const Scenario scenarios[] = {
      {"two items, only the second on",
       {{"create", {Off(kA), kB}, {kAddB + " -> 0", "ResetStream(#1)"}},
        {"unchanged: QoS of each again",
         {Off(kA), kB},
         {"SetDestinationQoSEnabled(#1, -1, 1) -> 0", "SetDestinationQoSEnabled(#1, 0, 1) -> 1"}}}},
      {"switching one item off and on",
       {{"create", {kA}, {kAddA + " -> 0", "ResetStream(#1)"}},
        {"off",
         {Off(kA)},
         {"RemoveDestination(#1, 0) -> 1", "SetDestinationQoSEnabled(#1, -1, 1) -> 0"}},
        {"on again: added, QoS applied, stream reset",
         {kA},
         {kAddA + " -> 1", "SetDestinationQoSEnabled(#1, 1, 1) -> 1", "ResetStream(#1)"}}}},
      {"only qos or descr change",
       {{"create", {kA}, {kAddA + " -> 0", "ResetStream(#1)"}},
        {"qos off",
         {Dest(true, "192.0.2.1", 8001, false)},
         {"SetDestinationQoSEnabled(#1, 0, 0) -> 1"}},
        {"descr",
         {[] {
           // QoS stays off as in the step before, so the description is the one difference, and it
           // must not cause a remove and an add.
           CDestSettings d = Dest(true, "192.0.2.1", 8001, false);
           d.descr = "x";
           return d;
         }()},
         {"SetDestinationQoSEnabled(#1, 0, 0) -> 1"}}}},
      {"address changes replace the destination",
       {{"create", {kA}, {kAddA + " -> 0", "ResetStream(#1)"}},
        {"host",
         {Dest(true, "192.0.2.11", 8001)},
         {"RemoveDestination(#1, 0) -> 1",
          R"(AddDestination(#1, "192.0.2.11", "8001", 8, "", 1) -> 1)"}},
        {"port",
         {Dest(true, "192.0.2.11", 8002)},
         {"RemoveDestination(#1, 1) -> 1",
          R"(AddDestination(#1, "192.0.2.11", "8002", 8, "", 1) -> 2)"}},
        {"ttl, item off",
         {Dest(false, "192.0.2.11", 8002, true, "", 9)},
         {"RemoveDestination(#1, 2) -> 1"}},
        {"iface, item on",
         {Dest(true, "192.0.2.11", 8002, true, "eth0", 9)},
         {R"(AddDestination(#1, "192.0.2.11", "8002", 9, "eth0", 1) -> 3)", "ResetStream(#1)"}}}},
      {"deleting the first of three",
       {{"create",
         {kA, kB, kC},
         {kAddA + " -> 0", kAddB + " -> 1", kAddC + " -> 2", "ResetStream(#1)"}},
        {"B, C",
         {kB, kC},
         {"RemoveDestination(#1, 0) -> 1", kAddB + " -> 3", "RemoveDestination(#1, 1) -> 1",
          kAddC + " -> 4", "RemoveDestination(#1, 2) -> 1"}}}},
      {"an empty list removes from the back, without a reset",
       {{"create",
         {kA, kB, kC},
         {kAddA + " -> 0", kAddB + " -> 1", kAddC + " -> 2", "ResetStream(#1)"}},
        {"none",
         {},
         {"RemoveDestination(#1, 2) -> 1", "RemoveDestination(#1, 1) -> 1",
          "RemoveDestination(#1, 0) -> 1"}},
        {"none again", {}, {}}}},
      {"the stream is reset only when destinations come on after none",
       {{"create with nothing on", {Off(kA), Off(kB)}, {}},
        {"one on",
         {kA, Off(kB)},
         {kAddA + " -> 0", "SetDestinationQoSEnabled(#1, 0, 1) -> 1",
          "SetDestinationQoSEnabled(#1, -1, 1) -> 0", "ResetStream(#1)"}},
        {"two on",
         {kA, kB},
         {"SetDestinationQoSEnabled(#1, 0, 1) -> 1", kAddB + " -> 1",
          "SetDestinationQoSEnabled(#1, 1, 1) -> 1"}},
        {"none on",
         {Off(kA), Off(kB)},
         {"RemoveDestination(#1, 0) -> 1", "SetDestinationQoSEnabled(#1, -1, 1) -> 0",
          "RemoveDestination(#1, 1) -> 1", "SetDestinationQoSEnabled(#1, -1, 1) -> 0"}},
        {"one on again",
         {Off(kA), kB},
         {"SetDestinationQoSEnabled(#1, -1, 1) -> 0", kAddB + " -> 2",
          "SetDestinationQoSEnabled(#1, 2, 1) -> 1", "ResetStream(#1)"}}}},
  };
  for (const Scenario& scenario : scenarios) {
    SCOPED_TRACE(scenario.name);
    // Restarts the handle and destination ids, so each scenario can expect #1 and ids from 0.
    qrnlTestReset();
    TestOwner owner(Tables().process);
    owner.Chunk();  // audio has arrived: the first pass creates the encoder
    ASSERT_TRUE(owner.TakeRestartRequest());
    for (const Step& step : scenario.steps) {
      SCOPED_TRACE(step.what);
      // Clears the recorded calls but not the encoder's destinations, so a step sees its own pass
      // while ids go on counting.
      qrnlTestClearJournal();
      owner.Apply([&](CSettings& s) { s.targets.dests = step.dests; });
      EXPECT_EQ(DestinationCalls(), step.calls);
    }
  }
}

TEST_F(StageDestinations, RefusalsAndFailuresShowInTheStatusAndAreRetried) {
  TestOwner owner(Tables().process);
  owner.Chunk();
  // Both additions below are refused, yet the pass carries on to the second destination and the
  // stream reset.
  qrnlTestSetFailures(QRNL_TEST_REFUSE_ADD);
  owner.Apply([](CSettings& s) { s.targets.dests = {kA, kB}; });
  // A refused destination still counts as on: the stream is reset and chunks flow.
  EXPECT_EQ(JournalWith("ResetStream").size(), 1u);
  CVuStatus vu = owner.Refresh();
  // Status entries go by position like the settings; the size is asserted because the checks below
  // index into it.
  ASSERT_EQ(vu.targets.dest_status.size(), 2u);
  EXPECT_TRUE(vu.targets.dest_status[1].error);
  EXPECT_EQ(vu.targets.dest_status[1].error_string,
            "Encoder refused the destination (queue full?)");

  qrnlTestSetFailures(0);
  qrnlTestClearJournal();
  // Nothing is edited: a pass with unchanged settings is enough to retry the refused destinations
  // and, once they are accepted, to clear their error.
  owner.Apply([](CSettings&) {});
  EXPECT_EQ(JournalWith("AddDestination").size(), 2u) << "both are tried again";
  vu = owner.Refresh();
  EXPECT_FALSE(vu.targets.dest_status[0].error);
  EXPECT_EQ(vu.targets.dest_status[0].error_string, "");

  qrnlTestSetFailures(QRNL_TEST_FAIL_QOS);
  owner.Apply([](CSettings& s) { s.targets.dests[0].qos = false; });
  vu = owner.Refresh();
  // A failed QoS call leaves a message without the error flag, unlike a refused or unremovable
  // destination, which sets both.
  EXPECT_FALSE(vu.targets.dest_status[0].error);
  EXPECT_EQ(vu.targets.dest_status[0].error_string, "QoS not applied");

  qrnlTestSetFailures(QRNL_TEST_FAIL_REMOVE);
  // Switching B off makes the pass remove it, which is the call set to fail; the error stays
  // visible although the item is now off.
  owner.Apply([](CSettings& s) { s.targets.dests[1].on = false; });
  vu = owner.Refresh();
  EXPECT_TRUE(vu.targets.dest_status[1].error);
  EXPECT_EQ(vu.targets.dest_status[1].error_string, "Encoder failed to remove the destination");
}

}  // namespace
