#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "cost_meter.h"
#include "support/temp_dir.h"
#include "wav_writer.h"

namespace {

std::uint32_t Le32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t{p[3]} << 24);
}
std::uint16_t Le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

TEST(WavWriter, HeaderDescribes192kHz16BitMono) {
  const auto h = WavHeader(1000, 192000);
  EXPECT_EQ(std::string(h.begin(), h.begin() + 4), "RIFF");
  EXPECT_EQ(Le32(&h[4]), 1036u);
  EXPECT_EQ(std::string(h.begin() + 8, h.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(Le32(&h[16]), 16u);
  EXPECT_EQ(Le16(&h[20]), 1);        // PCM
  EXPECT_EQ(Le16(&h[22]), 1);        // mono
  EXPECT_EQ(Le32(&h[24]), 192000u);  // rate
  EXPECT_EQ(Le32(&h[28]), 384000u);  // bytes per second
  EXPECT_EQ(Le16(&h[32]), 2);
  EXPECT_EQ(Le16(&h[34]), 16);
  EXPECT_EQ(std::string(h.begin() + 36, h.begin() + 40), "data");
  EXPECT_EQ(Le32(&h[40]), 1000u);
}

TEST(WavWriter, ClosingWritesTheFinalSizesAndLittleEndianSamples) {
  TempDir dir;
  const std::string path = (dir.path() / "out.wav").string();
  WavWriter wav;
  ASSERT_TRUE(wav.Open(path));
  const std::int16_t samples[] = {1, -2, 0x1234};
  ASSERT_TRUE(wav.Append(samples, 3));
  ASSERT_TRUE(wav.Append(nullptr, 2));  // silence for a lost datagram
  ASSERT_TRUE(wav.Close());
  std::ifstream in(path, std::ios::binary);
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
  ASSERT_EQ(bytes.size(), 44u + 10u);
  EXPECT_EQ(Le32(&bytes[4]), 36u + 10u);
  EXPECT_EQ(Le32(&bytes[40]), 10u);
  const std::vector<unsigned char> data(bytes.begin() + 44, bytes.end());
  EXPECT_EQ(data, (std::vector<unsigned char>{0x01, 0x00, 0xFE, 0xFF, 0x34, 0x12, 0, 0, 0, 0}));
}

TEST(WavWriter, AnUnwritablePathFailsOpen) {
  TempDir dir;
  WavWriter wav;
  EXPECT_FALSE(wav.Open((dir.path() / "no-such-folder" / "out.wav").string()));
  EXPECT_FALSE(wav.Append(nullptr, 1));
}

TEST(CostMeter, NearestRankPercentiles) {
  std::vector<std::int64_t> thousand(1000);
  for (int i = 0; i < 1000; ++i) thousand[static_cast<std::size_t>(i)] = i + 1;
  const struct {
    std::vector<std::int64_t> sorted;
    double p;
    std::int64_t expected;
  } cases[] = {
      {thousand, 50, 500},  {thousand, 99, 990},  {thousand, 99.9, 999}, {thousand, 100, 1000},
      {{7}, 50, 7},         {{7}, 99.9, 7},       {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 99.9, 10},
      {{1, 2, 3, 4}, 50, 2}, {{1, 2, 3, 4}, 51, 3}, {{}, 50, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NearestRankPercentile(c.sorted, c.p), c.expected) << c.sorted.size() << " values, p" << c.p;
}

TEST(CostMeter, SummarySortsAndRelatesToTheChunkBudget) {
  CostMeter meter(192, 4);
  for (std::int64_t ns : {4000, 1000, 3000, 2000}) meter.Add(ns);
  const CostSummary s = meter.Summary();
  EXPECT_EQ(s.count, 4u);
  EXPECT_EQ(s.median_ns, 2000);
  EXPECT_EQ(s.p99_ns, 4000);
  EXPECT_EQ(s.max_ns, 4000);
  EXPECT_DOUBLE_EQ(s.budget_ns, 1e6);  // 192 frames at 192 kHz: 1 ms
  EXPECT_DOUBLE_EQ(s.Share(s.max_ns), 0.004);
  EXPECT_NE(s.Text().find("median 2.0 us (0.20 %)"), std::string::npos) << s.Text();
}

}  // namespace
