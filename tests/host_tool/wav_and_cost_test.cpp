#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "cost_meter.h"
#include "preset_directory.h"
#include "support/pipe_by_name.h"
#include "support/temp_dir.h"
#include "wav_writer.h"

namespace {

std::uint32_t Le32(const unsigned char* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t{p[3]} << 24);
}
std::uint16_t Le16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

std::uint64_t Le64(const unsigned char* p) { return Le32(p) | (std::uint64_t{Le32(p + 4)} << 32); }
std::string Tag(const std::array<unsigned char, kWavHeaderBytes>& h, std::size_t at) {
  return std::string(h.begin() + at, h.begin() + at + 4);
}

TEST(WavWriter, HeaderDescribes192kHz16BitMono) {
  const auto h = WavHeader(1000, 192000);
  EXPECT_EQ(Tag(h, 0), "RIFF");
  EXPECT_EQ(Le32(&h[4]), 72u + 1000u);
  EXPECT_EQ(Tag(h, 8), "WAVE");
  EXPECT_EQ(Tag(h, 12), "JUNK");  // room for RF64's sizes, skipped by readers
  EXPECT_EQ(Le32(&h[16]), 28u);
  EXPECT_EQ(Tag(h, 48), "fmt ");
  EXPECT_EQ(Le32(&h[52]), 16u);
  EXPECT_EQ(Le16(&h[56]), 1);        // PCM
  EXPECT_EQ(Le16(&h[58]), 1);        // mono
  EXPECT_EQ(Le32(&h[60]), 192000u);  // rate
  EXPECT_EQ(Le32(&h[64]), 384000u);  // bytes per second
  EXPECT_EQ(Le16(&h[68]), 2);
  EXPECT_EQ(Le16(&h[70]), 16);
  EXPECT_EQ(Tag(h, 72), "data");
  EXPECT_EQ(Le32(&h[76]), 1000u);
}

// Past what RIFF's 32-bit sizes describe (3.1 hours at 192 kHz) the file is RF64: a day
// of audio, as qrnl-receive --seconds allows, is 33 GB.
TEST(WavWriter, PastFourGigabytesTheHeaderIsRf64) {
  const struct {
    std::uint64_t data;
    bool rf64;
  } cases[] = {{kRiffDataLimit, false}, {kRiffDataLimit + 2, true}, {192000ull * 2 * 86400, true}};
  for (const auto& c : cases) {
    const auto h = WavHeader(c.data, 192000);
    EXPECT_EQ(Tag(h, 0), c.rf64 ? "RF64" : "RIFF") << c.data;
    EXPECT_EQ(Tag(h, 12), c.rf64 ? "ds64" : "JUNK") << c.data;
    EXPECT_EQ(Tag(h, 48), "fmt ") << c.data;
    EXPECT_EQ(Tag(h, 72), "data") << c.data;
    if (c.rf64) {
      EXPECT_EQ(Le32(&h[4]), 0xFFFFFFFFu);
      EXPECT_EQ(Le64(&h[20]), 72 + c.data);  // the RIFF size
      EXPECT_EQ(Le64(&h[28]), c.data);       // the data size
      EXPECT_EQ(Le64(&h[36]), c.data / 2);   // sample frames
      EXPECT_EQ(Le32(&h[44]), 0u);           // no table
      EXPECT_EQ(Le32(&h[76]), 0xFFFFFFFFu);
    } else {
      EXPECT_EQ(Le32(&h[4]), 0xFFFFFFFFu);  // the largest a RIFF size gets
      EXPECT_EQ(Le32(&h[76]), c.data);
    }
  }
}

TEST(WavWriter, ClosingWritesTheFinalSizesAndLittleEndianSamples) {
  TempDir dir;
  // The name is UTF-8, outside ASCII: on Windows it is opened by its UTF-16 form.
  const std::string name = "Zust\xC3\xA4nde \xE6\x97\xA5\xE6\x9C\xAC.wav";
  WavWriter wav;
  ASSERT_TRUE(wav.Open(Utf8FromPath(dir.path()) + "/" + name));
  const std::int16_t samples[] = {1, -2, 0x1234};
  ASSERT_TRUE(wav.Append(samples, 3));
  ASSERT_TRUE(wav.Append(nullptr, 2));  // silence for a lost datagram
  ASSERT_TRUE(wav.Close());
  std::ifstream in(dir.path() / PathFromUtf8(name), std::ios::binary);
  ASSERT_TRUE(in) << "no file by the UTF-8 name";
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
  ASSERT_EQ(bytes.size(), kWavHeaderBytes + 10u);
  EXPECT_EQ(Le32(&bytes[4]), kWavHeaderBytes - 8 + 10u);
  EXPECT_EQ(Le32(&bytes[76]), 10u);
  const std::vector<unsigned char> data(bytes.begin() + kWavHeaderBytes, bytes.end());
  EXPECT_EQ(data, (std::vector<unsigned char>{0x01, 0x00, 0xFE, 0xFF, 0x34, 0x12, 0, 0, 0, 0}));
}

TEST(WavWriter, AnUnwritablePathFailsOpenWithTheSystemsReason) {
  TempDir dir;
  WavWriter wav;
  EXPECT_FALSE(wav.Open((dir.path() / "no-such-folder" / "out.wav").string()));
  EXPECT_EQ(wav.Error(), std::generic_category().message(ENOENT));
  EXPECT_FALSE(wav.Append(nullptr, 1));
}

std::vector<unsigned char> FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), {});
}

// A writer that is killed never closes its file: what another process reads then is
// all that is left. The header must cover the samples up to its last update, which
// comes at least once a second while samples arrive.
TEST(WavWriter, TheHeaderIsBroughtUpToDateOnceASecond) {
  TempDir dir;
  const auto path = dir.path() / "killed.wav";
  auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  WavWriter wav([&now] { return now; });
  ASSERT_TRUE(wav.Open(Utf8FromPath(path)));
  const std::int16_t first[] = {1, -2, 3};
  ASSERT_TRUE(wav.Append(first, 3));
  now += WavWriter::kHeaderInterval - std::chrono::milliseconds(1);
  ASSERT_TRUE(wav.Append(nullptr, 1));
  auto bytes = FileBytes(path);
  ASSERT_GE(bytes.size(), kWavHeaderBytes);
  EXPECT_EQ(Le32(&bytes[76]), 0u) << "updated before a second passed";

  now += std::chrono::milliseconds(1);
  const std::int16_t second[] = {0x1234};
  ASSERT_TRUE(wav.Append(second, 1));
  bytes = FileBytes(path);
  ASSERT_EQ(bytes.size(), kWavHeaderBytes + 10u);
  EXPECT_EQ(Le32(&bytes[4]), kWavHeaderBytes - 8 + 10u);
  EXPECT_EQ(Le32(&bytes[76]), 10u);
  EXPECT_EQ(std::vector<unsigned char>(bytes.begin() + kWavHeaderBytes, bytes.end()),
            (std::vector<unsigned char>{0x01, 0x00, 0xFE, 0xFF, 0x03, 0x00, 0, 0, 0x34, 0x12}));

  // The next update is a second after this one, and counts everything since.
  ASSERT_TRUE(wav.Append(first, 3));
  now += WavWriter::kHeaderInterval;
  ASSERT_TRUE(wav.Append(first, 1));
  bytes = FileBytes(path);
  ASSERT_EQ(bytes.size(), kWavHeaderBytes + 18u);
  EXPECT_EQ(Le32(&bytes[76]), 18u);
  ASSERT_TRUE(wav.Close());
  EXPECT_EQ(Le32(&FileBytes(path)[76]), 18u);
}

// Faster than real time (a file-mode stream), a second of the clock is many seconds of
// audio: the header never falls more than a second of audio behind the file, whatever
// the clock says, and never claims a sample the file lacks.
TEST(WavWriter, TheHeaderNeverFallsASecondOfAudioBehind) {
  TempDir dir;
  const auto path = dir.path() / "fast.wav";
  const auto stopped = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  WavWriter wav([stopped] { return stopped; });
  ASSERT_TRUE(wav.Open(Utf8FromPath(path)));
  constexpr std::uint64_t kSecond = 192000 * 2;  // bytes of audio
  const std::vector<std::int16_t> datagram(256, 7);
  std::uint64_t updates = 0, last_claimed = 0;
  for (int i = 0; i < 3 * 750 + 1; ++i) {  // 256 frames a datagram: 750 are a second
    ASSERT_TRUE(wav.Append(datagram.data(), datagram.size())) << wav.Error();
    const std::uint64_t in_file = std::filesystem::file_size(path) - kWavHeaderBytes;
    std::ifstream in(path, std::ios::binary);
    std::array<unsigned char, kWavHeaderBytes> header{};
    in.read(reinterpret_cast<char*>(header.data()), header.size());
    const std::uint64_t claimed = Le32(&header[76]);
    ASSERT_LE(claimed, in_file) << "datagram " << i;
    ASSERT_LE(in_file - claimed, kSecond) << "datagram " << i;
    ASSERT_LE((i + 1) * 512u - claimed, kSecond) << "datagram " << i << ": a killed writer would lose more";
    updates += claimed != last_claimed ? 1 : 0;
    last_claimed = claimed;
  }
  EXPECT_EQ(updates, 3u);  // once a second of audio, not at every datagram
  EXPECT_EQ(last_claimed, 3 * kSecond);
  ASSERT_TRUE(wav.Close());
  EXPECT_EQ(Le32(&FileBytes(path)[76]), (3 * 750 + 1) * 512u);
}

// A pipe (or FIFO) cannot seek: the WAV file goes through it as a stream whose sizes
// are unknown, to the end, as WAV tools write to a pipe, however long it runs.
TEST(WavWriter, ToAPipeTheStreamGoesToItsEndWithItsSizesUnknown) {
  TempDir dir;
  PipeByName pipe(dir.path());
  ASSERT_TRUE(pipe.Ready());
  auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  WavWriter wav([&now] { return now; });
  ASSERT_TRUE(wav.Open(Utf8FromPath(pipe.Path()))) << wav.Error();
  std::vector<unsigned char> expected_samples;
  const std::vector<std::int16_t> datagram(256, 0x0102);
  for (int i = 0; i < 2000; ++i) {  // more than 2 s of audio, and 3 s of the clock
    if (i % 700 == 0) now += WavWriter::kHeaderInterval;
    ASSERT_TRUE(wav.Append(datagram.data(), datagram.size())) << "datagram " << i << ": " << wav.Error();
    for (int k = 0; k < 256; ++k) expected_samples.insert(expected_samples.end(), {0x02, 0x01});
  }
  ASSERT_TRUE(wav.Close()) << wav.Error();
  const std::vector<unsigned char> bytes = pipe.Bytes();
  ASSERT_EQ(bytes.size(), kWavHeaderBytes + expected_samples.size());
  const auto header = WavStreamHeader(192000);
  EXPECT_EQ(std::vector<unsigned char>(bytes.begin(), bytes.begin() + kWavHeaderBytes),
            std::vector<unsigned char>(header.begin(), header.end()));
  EXPECT_EQ(Le32(&header[4]), 0xFFFFFFFFu);
  EXPECT_EQ(Le32(&header[76]), 0xFFFFFFFFu);
  EXPECT_EQ(Tag(header, 72), "data");
  EXPECT_TRUE(std::equal(bytes.begin() + kWavHeaderBytes, bytes.end(), expected_samples.begin()));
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
