// The stand-in's real-time feed: datagrams go through a bounded queue to the
// instance's sender thread, a full queue drops and counts them (leaving a gap in the
// sequence), and destinations change while chunks are fed.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "encoder/encoder_destination.h"
#include "encoder_standin/standin_test_api.h"
#include "support/standin_library.h"
#include "support/udp_receiver.h"

namespace {

// Every datagram waiting at the receiver, dropped.
void Drain(UdpReceiver& rx) {
  while (rx.Receive(0).has_value()) {
  }
}

// An encoder instance of the stand-in and a receiver on loopback.
class StandinFeed : public ::testing::Test {
 protected:
  void SetUp() override {
    qrnlTestReset();
    ASSERT_TRUE(rx.IsOpen());
    ASSERT_TRUE(encoder.Create());
  }
  void TearDown() override { qrnlTestReset(); }
  void Feed(const float* samples, int frames) {
    library.qrnlEncoderFeedMpx(encoder.GetHandle(), samples, frames);
  }

  CEncoderLibrary& library = LoadedStandinLibrary();
  UdpReceiver rx;
  CEncoderInstance encoder{&library};
};
using StandinFeedConcurrent = StandinFeed;

TEST_F(StandinFeed, AFullQueueDropsAndCountsAndLeavesAGapInTheSequence) {
  EXPECT_EQ(qrnlTestSendQueueRoom(), -1);  // no destination, no queue yet
  CEncoderDestination destination(&encoder, true, "127.0.0.1", rx.Port(), 8, "", false);
  ASSERT_TRUE(destination.IsEnabled());

  // The queue holds 512 chunks; with the sender held, the rest are dropped.
  constexpr int kChunks = 600, kCells = 512, kFrames = 16;
  float samples[kFrames] = {};
  qrnlTestPauseSenders(1);
  EXPECT_EQ(qrnlTestSendQueueRoom(), kCells);
  for (int i = 0; i < 100; ++i) Feed(samples, kFrames);
  EXPECT_EQ(qrnlTestSendQueueRoom(), kCells - 100);
  for (int i = 100; i < kChunks; ++i) Feed(samples, kFrames);
  EXPECT_EQ(qrnlTestSendQueueRoom(), 0);
  EXPECT_EQ(qrnlTestDroppedDatagrams(encoder.GetHandle()), kChunks - kCells);
  EXPECT_EQ(qrnlTestFedChunks(encoder.GetHandle()), kChunks);

  qrnlTestPauseSenders(0);
  qrnlTestFlushDatagrams(encoder.GetHandle());
  EXPECT_EQ(qrnlTestSendQueueRoom(), kCells);
  Drain(rx);
  // The dropped datagrams used up their numbers.
  Feed(samples, kFrames);
  const auto packet = rx.Receive();
  ASSERT_TRUE(packet.has_value());
  const auto datagram = ParseStandinDatagram(*packet);
  ASSERT_TRUE(datagram.has_value());
  EXPECT_EQ(datagram->sequence, static_cast<std::uint32_t>(kChunks));
  EXPECT_EQ(qrnlTestDroppedDatagrams(encoder.GetHandle()), kChunks - kCells);
}

TEST_F(StandinFeed, ChunksTooLargeForACellAreDroppedAndCounted) {
  CEncoderDestination first(&encoder, true, "127.0.0.1", 9, 8, "", false);
  CEncoderDestination second(&encoder, true, "127.0.0.1", 9, 8, "", false);
  std::vector<float> samples(4097, 0.5f);
  Feed(samples.data(), 4096);
  Feed(samples.data(), 4097);
  EXPECT_EQ(qrnlTestDroppedDatagrams(encoder.GetHandle()), 2);
  EXPECT_EQ(qrnlTestFedFrames(encoder.GetHandle()), 4096 + 4097);
}

// Under ThreadSanitizer: the feed reads destination lists that control calls replace
// and the sender thread sends from, with no lock between them.
TEST_F(StandinFeedConcurrent, DestinationsChangeWhileChunksAreFed) {
  constexpr int kChunks = 3000, kFrames = 128;
  std::atomic<bool> done{false};
  std::thread control([&] {
    int round = 0;
    while (!done.load()) {
      CEncoderDestination a(&encoder, true, "127.0.0.1", rx.Port(), 8, "", round % 2 == 0);
      CEncoderDestination b(&encoder, true, "127.0.0.1", 9, 8, "", false);
      a.SetQoS(round % 2 != 0);
      library.qrnlEncoderResetStream(encoder.GetHandle());
      a.Disable();
      b.Disable();
      Drain(rx);
      ++round;
    }
  });
  std::vector<float> samples(kFrames);
  for (int i = 0; i < kChunks; ++i) {
    samples[static_cast<std::size_t>(i % kFrames)] = static_cast<float>(i % 7) / 7.0f;
    Feed(samples.data(), kFrames);
  }
  done.store(true);
  control.join();
  qrnlTestFlushDatagrams(encoder.GetHandle());
  EXPECT_EQ(qrnlTestFedChunks(encoder.GetHandle()), kChunks);
  EXPECT_NEAR(library.qrnlEncoderGetResetMpxPeakLevel(encoder.GetHandle()), 6.0f / 7.0f, 1e-6f);
}

}  // namespace
