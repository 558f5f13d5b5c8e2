// ProcessingTest: a real CMpxProcessing of 256 frames per chunk over the stand-in
// encoder library, with a fake steady clock and two JSON clients.
//
//   std::string reply = Ask(a, R"({"get":null})");
//   StartEncoder();   // first chunk, deferred start, second chunk: the encoder runs
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

#include "host/json_client_state.h"
#include "host/mpx_processing.h"
#include "host/plugin_parameters.h"
#include "support/fake_clock.h"

class ProcessingTest : public ::testing::Test {
 protected:
  static constexpr int kFrames = 256;
  static constexpr std::int64_t kRefreshGapNs = 16'000'000;

  ProcessingTest();
  ~ProcessingTest() override;

  // One request of `client`; `changed` receives the changed flag (started at false).
  std::string Ask(CJsonClientState& client, std::string_view request, bool* changed = nullptr);
  // One chunk of silence through the host object's audio entry.
  void Chunk();
  // First chunk, the deferred start as the host timer plays it, one more chunk.
  void StartEncoder();

  FakeSteadyClock clock;
  CPluginParameters parameters;
  std::unique_ptr<CMpxProcessing> processing;
  CJsonClientState a, b;
};
