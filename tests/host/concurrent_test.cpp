#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "processing_fixture.h"

namespace {

// Two JSON clients, the audio thread and the deferred-start timer at once, as the host
// runs them. ThreadSanitizer watches the settings record, the status refresh time,
// the stage hand-over and the restart request.
class ProcessJsonConcurrent : public ProcessingTest {};

TEST_F(ProcessJsonConcurrent, ClientsAudioAndTimerTogether) {
  Ask(a,
      R"~({"set":{"settings":{"targets":{"dests":[{"on":true,"host":"127.0.0.1","port":9}]}}}})~");
  std::atomic<bool> stop{false};
  std::thread audio([&] {
    while (!stop.load()) Chunk();
  });
  std::thread timer([&] {
    while (!stop.load())
      if (processing->TakeRestartRequest()) processing->StartStage();
  });
  auto client = [&](CJsonClientState& state, int delay_base) {
    for (int i = 0; i < 300; ++i) {
      clock.Advance(kRefreshGapNs);  // lets both clients refresh the status
      const std::string set = R"~({"set":{"settings":{"recovery":{"redundancy_delay":)~" +
                              std::to_string(delay_base + i % 50) + "}}}}";
      EXPECT_EQ(Ask(state, set), R"~({"OK":{"command":"set"}})~");
      EXPECT_EQ(Ask(state, R"~({"get":{"settings":{"quality":null}}})~").rfind(R"~({"get":)~", 0),
                0u);
      EXPECT_EQ(Ask(state, R"~({"change":null})~").rfind(R"~({"change":)~", 0), 0u);
    }
  };
  std::thread first(client, std::ref(a), 10);
  std::thread second(client, std::ref(b), 100);
  first.join();
  second.join();
  stop.store(true);
  audio.join();
  timer.join();
  EXPECT_TRUE(processing->GetOperatingState());
  // Both clients are in step once each has heard the other's last change.
  Ask(a, R"~({"change":null})~");
  Ask(b, R"~({"change":null})~");
  EXPECT_EQ(Ask(a, R"~({"change":{"settings":null}})~"), R"~({"change":null})~");
  EXPECT_EQ(Ask(b, R"~({"change":{"settings":null}})~"), R"~({"change":null})~");
}

}  // namespace
