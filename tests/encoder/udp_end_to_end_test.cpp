// The stand-in's stream end to end: an encoder instance with one destination on
// loopback sends each fed chunk as one datagram, and the samples arrive intact.
#include <gtest/gtest.h>

#include <cmath>

#include "encoder/encoder_destination.h"
#include "encoder_standin/standin_test_api.h"
#include "support/standin_library.h"
#include "support/udp_receiver.h"

namespace {

TEST(EncoderUdpEndToEnd, FedChunksArriveAsDatagramsWithTheirSamples) {
  CEncoderLibrary& library = LoadedStandinLibrary();
  qrnlTestReset();
  UdpReceiver rx;
  ASSERT_TRUE(rx.IsOpen());

  CEncoderInstance encoder(&library);
  ASSERT_TRUE(encoder.Create());
  encoder.Initialize();
  CEncoderDestination destination(&encoder, true, "127.0.0.1", rx.Port(), 8, "", true);
  ASSERT_TRUE(destination.IsEnabled()) << destination.GetErrorString();

  // Sample k / 32767 travels as the 16-bit value k; beyond full scale it is clipped.
  constexpr int kFrames = 256;
  constexpr int kChunks = 3;
  for (int chunk = 0; chunk < kChunks; ++chunk) {
    float samples[kFrames];
    for (int i = 0; i < kFrames; ++i)
      samples[i] = static_cast<float>(chunk * 1000 + i - 128) / 32767.0f;
    samples[0] = 1.5f;
    samples[1] = -2.0f;
    library.qrnlEncoderFeedMpx(encoder.GetHandle(), samples, kFrames);
  }
  EXPECT_EQ(qrnlTestFedFrames(encoder.GetHandle()), kChunks * kFrames);

  for (int chunk = 0; chunk < kChunks; ++chunk) {
    SCOPED_TRACE(chunk);
    const auto packet = rx.Receive();
    ASSERT_TRUE(packet.has_value()) << "no datagram";
    const auto datagram = ParseStandinDatagram(*packet);
    ASSERT_TRUE(datagram.has_value());
    EXPECT_EQ(datagram->sequence, static_cast<std::uint32_t>(chunk));
    ASSERT_EQ(datagram->frames, static_cast<std::uint32_t>(kFrames));
    EXPECT_EQ(datagram->samples[0], 32767);
    EXPECT_EQ(datagram->samples[1], -32767);
    for (int i = 2; i < kFrames; ++i) ASSERT_EQ(datagram->samples[i], chunk * 1000 + i - 128) << i;
  }

  // Once removed, the destination receives nothing more.
  ASSERT_TRUE(destination.Disable());
  float silence[kFrames] = {};
  library.qrnlEncoderFeedMpx(encoder.GetHandle(), silence, kFrames);
  // Loopback sends arrive before sendto returns, so once the sender thread has sent
  // what was queued, anything sent would be waiting here.
  qrnlTestFlushDatagrams(encoder.GetHandle());
  EXPECT_FALSE(rx.Receive(0).has_value());
  EXPECT_EQ(qrnlTestDroppedDatagrams(encoder.GetHandle()), 0);
}

}  // namespace
