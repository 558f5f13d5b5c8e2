// The audio path end to end, driven directly: settings with one destination on
// loopback, audio, the deferred start, and the samples arriving at a UDP socket.
#include "encoder_standin/standin_test_api.h"
#include "host/mpx_processing.h"
#include "stage_fixture.h"
#include "support/udp_receiver.h"

namespace {

using StageEndToEnd = StageTest;

TEST_F(StageEndToEnd, FedSamplesArriveAtTheDestination) {
  UdpReceiver rx;
  ASSERT_TRUE(rx.IsOpen());
  constexpr int kFrames = 192;
  CMpxProcessing mpx(false, CPluginParameters(), kFrames);
  {
    std::lock_guard<std::mutex> lock(mpx.SettingsMutex());
    mpx.Vars().settings.targets.dests = {Dest(true, "127.0.0.1", rx.Port())};
  }
  mpx.ApplySettings();

  std::vector<float> chunk(kFrames);
  auto fill = [&](int round) {
    for (int i = 0; i < kFrames; ++i)
      chunk[static_cast<std::size_t>(i)] = static_cast<float>(round * 500 + i - 96) / 32767.0f;
  };
  // First audio: nothing is fed yet, the owner is asked for the deferred start.
  fill(0);
  mpx.GetStage()->ProcessAudioChunk(chunk.data(), nullptr);
  ASSERT_TRUE(mpx.TakeRestartRequest());
  EXPECT_FALSE(rx.Receive(0).has_value());
  mpx.StartStage();  // what the owner's timer does with the request

  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    fill(round);
    mpx.GetStage()->ProcessAudioChunk(chunk.data(), nullptr);
    const auto packet = rx.Receive();
    ASSERT_TRUE(packet.has_value()) << "no datagram";
    const auto datagram = ParseStandinDatagram(*packet);
    ASSERT_TRUE(datagram.has_value());
    EXPECT_EQ(datagram->sequence, static_cast<std::uint32_t>(round - 1));
    ASSERT_EQ(datagram->frames, static_cast<std::uint32_t>(kFrames));
    for (int i = 0; i < kFrames; ++i)
      ASSERT_EQ(datagram->samples[static_cast<std::size_t>(i)], round * 500 + i - 96) << i;
  }
  EXPECT_TRUE(mpx.GetOperatingState());
}

}  // namespace
