// What the encoder library refuses, tried again through the plug-in's own timer, as a
// host sees it: a library that takes a while to refuse holds up no client and no stop,
// and a destination refused at the start is added once the library takes it.
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "abi/abi_fixture.h"
#include "encoder_standin/standin_test_api.h"
#include "support/hang_guard.h"
#include "support/held_calls.h"
#include "support/udp_receiver.h"

namespace {

constexpr std::size_t kTimers = 0x48;
constexpr const char* kRefusedText = "Encoder refused the destination (queue full?)";

class AbiRetry : public AbiTest {
 protected:
  AbiRetry() { qrnlTestReset(); }
  ~AbiRetry() override {
    if (client) d.DeleteClient(client);
    qrnlTestReset();
  }

  // An instance with a client, destination 0 on at `host_name`:`port`, connected to the
  // host; returns the id of its deferred-start timer (the second it makes).
  int Start(const std::string& host_name, int port) {
    instance = Create(256);
    client = d.NewClient(instance);
    const std::string set = R"({"set":{"settings":{"targets":{"dests":[{"on":true,"host":")" +
                            host_name + R"(","port":)" + std::to_string(port) + "}]}}}}";
    EXPECT_EQ(Ask(client, set.c_str()), R"({"OK":{"command":"set"}})");
    d.StartUpdate(instance, host.Handle());
    const std::vector<int> timers = host.Live(kTimers);
    EXPECT_EQ(timers.size(), 2u);
    return timers.size() == 2 ? timers[1] : 0;
  }
  void Audio() { d.ProcessAudio(instance, chunk.in, chunk.out); }
  std::string Status() { return Ask(client, R"({"get":{"vu":null}})"); }

  PluginInstance* instance = nullptr;
  PluginClient* client = nullptr;
  Chunk chunk;
};

// The library takes as long as the test holds it to refuse the encoder. Meanwhile the
// host's clients are answered, ticks that overlap return at once, and a stop waits for
// the one attempt in flight.
TEST_F(AbiRetry, ASlowRefusalHoldsUpNoClientAndAStopWaitsForOneAttempt) {
  const int timer = Start("192.0.2.1", 8854);
  Status();  // lists the interfaces, once, through a temporary instance
  qrnlTestSetFailures(QRNL_TEST_FAIL_CREATE);
  qrnlTestHoldCalls(QRNL_TEST_HOLD_CREATE);
  qrnlTestClearJournal();
  Audio();
  ASSERT_TRUE(host.TickAside(timer));
  ASSERT_TRUE(CallsHeld(1));
  for (int i = 0; i < 8; ++i) {
    Audio();
    ASSERT_TRUE(host.TickAside(timer));
  }
  EXPECT_TRUE(host.WaitTicksAside(timer, 1, kHangDeadline)) << "a tick waited for the attempt";
  std::string status;
  EXPECT_TRUE(FinishesWithin(
      kHangDeadline, [&] { status = Status(); }, [] { qrnlTestHoldCalls(0); }))
      << "a client waited for the attempt in the library";
  EXPECT_EQ(qrnlTestHeldCalls(), 1);
  EXPECT_EQ(status.rfind(R"({"get":)", 0), 0u) << status;
  {
    HeldWork stop([&] { d.StopUpdate(instance); });
  }
  EXPECT_TRUE(host.Live(kTimers).empty());
  EXPECT_EQ(StandinJournalCount("CreateInstance"), 1u);
  EXPECT_EQ(log.Count("unexpected"), 0u);
}

// A destination whose host name the library cannot use yet is refused at the start; once
// the library takes it, the plug-in's timer adds it with no settings change, while the
// audio goes on, and the stream arrives.
TEST_F(AbiRetry, ADestinationRefusedAtTheStartIsAddedOnceTheLibraryTakesIt) {
  UdpReceiver rx;
  ASSERT_TRUE(rx.IsOpen());
  qrnlTestSetFailures(QRNL_TEST_REFUSE_ADD);
  const int timer = Start("127.0.0.1", rx.Port());
  Audio();
  ASSERT_TRUE(host.Tick(timer));
  EXPECT_EQ(StandinJournalCount("AddDestination"), 1u);
  EXPECT_NE(Status().find(kRefusedText), std::string::npos);

  qrnlTestSetFailures(0);
  // The retry comes about a second after the last attempt, on the host's real clock.
  const auto end = std::chrono::steady_clock::now() + kHangDeadline;
  while (Status().find(kRefusedText) != std::string::npos &&
         std::chrono::steady_clock::now() < end) {
    Audio();
    ASSERT_TRUE(host.Tick(timer));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(Status().find(kRefusedText), std::string::npos);
  Audio();
  const std::optional<std::vector<unsigned char>> datagram = rx.Receive();
  ASSERT_TRUE(datagram.has_value());
  EXPECT_TRUE(ParseStandinDatagram(*datagram).has_value());
  EXPECT_EQ(
      log.Count("Encoder added the destination 127.0.0.1:" + std::to_string(rx.Port()) + " after "),
      1u);
}

}  // namespace
