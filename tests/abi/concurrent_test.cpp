// Several instances on several threads at once, each through its whole life: created,
// started, fed, asked over JSON, stopped and deleted. Run under ThreadSanitizer.
#include <string>
#include <thread>
#include <vector>

#include "abi/abi_fixture.h"

namespace {

using AbiConcurrent = AbiTest;

TEST_F(AbiConcurrent, InstancesLiveTheirWholeLivesOnTheirOwnThreads) {
  constexpr int kThreads = 4;
  constexpr int kChunks = 64;
  // Sized before any thread starts, and each thread writes only its own element, so no lock is
  // needed; the texts are read after the joins.
  std::vector<std::string> failures(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const std::string name = "inst" + std::to_string(t);
      const std::uint32_t frames = t % 2 ? 960 : 256;
      PluginInstance* instance =
          d.CreateInstance3(host.Table(), "", name.c_str(), "", "", nullptr, parameters, frames);
      if (instance == nullptr) {
        failures[t] = "not created";
        return;
      }
      d.StartUpdate(instance, host.Handle());
      d.LoadState(instance);
      PluginClient* client = d.NewClient(instance);
      // Audio runs beside the JSON and metadata calls on the same instance, so these paths overlap
      // within an instance as well as between instances.
      std::thread audio([&] {
        Chunk chunk;
        for (int i = 0; i < kChunks; ++i) d.ProcessAudio(instance, chunk.in, chunk.out);
      });
      for (int i = 0; i < 8; ++i) {
        const std::string bitrate = i % 2 ? "448" : "320";
        const std::string set = R"({"set":{"settings":{"quality":{"bitrate":")" + bitrate + "\"}}}}";
        if (Ask(client, set.c_str()) != R"({"OK":{"command":"set"}})") failures[t] = "set failed";
        if (Ask(client, R"({"change":null})") == "(null)") failures[t] = "change failed";
        d.SetMetadata(instance, "x.value", bitrate.c_str());
      }
      // The audio thread uses the instance until it ends, so it must be joined before the instance
      // is stopped and deleted. The client goes before its instance too.
      audio.join();
      d.GetEstimatedDelay(instance);
      d.DeleteClient(client);
      d.SaveState(instance);
      d.StopUpdate(instance);
      d.DeleteInstance(instance);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], "") << t;
  EXPECT_EQ(log.Count("unexpected"), 0u);
}

}  // namespace
