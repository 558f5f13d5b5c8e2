#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "mpx_signal.h"
#include "stream_check.h"
#include "stream_faults.h"

namespace {

constexpr std::uint32_t kFrames = 256;

// A datagram as the stand-in encoder sends it: chunk `chunk` of the generated signal
// under sequence number `sequence`; `nudge` is added to sample 3.
std::vector<unsigned char> Datagram(std::uint32_t sequence, std::uint64_t chunk, int nudge = 0,
                                    std::uint32_t frames = kFrames) {
  std::vector<unsigned char> bytes = {'Q', 'R', 'N', 'L'};
  for (std::uint32_t v : {sequence, frames})
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<unsigned char>(v >> shift));
  for (std::uint32_t i = 0; i < frames; ++i) {
    int sample = mpxsignal::ToPcm16(mpxsignal::SampleAt(chunk * frames + i));
    if (i == 3) sample += nudge;
    bytes.push_back(static_cast<unsigned char>((sample >> 8) & 0xFF));
    bytes.push_back(static_cast<unsigned char>(sample & 0xFF));
  }
  return bytes;
}

TEST(StreamCheck, SequenceFaultsAreCounted) {
  const struct {
    const char* name;
    std::vector<std::uint32_t> sequence;
    std::uint64_t lost, duplicated, reordered, restarts, next;
  } cases[] = {
      {"in order", {0, 1, 2, 3, 4}, 0, 0, 0, 0, 5},
      {"one lost", {0, 1, 3, 4}, 1, 0, 0, 0, 5},
      {"late, then not lost", {0, 1, 3, 2, 4}, 0, 0, 1, 0, 5},
      {"repeated", {0, 1, 1, 2}, 0, 1, 0, 0, 3},
      {"repeated after a gap", {0, 2, 2, 1}, 0, 1, 1, 0, 3},
      {"first ones missing", {2, 3}, 2, 0, 0, 0, 4},
      {"new stream", {0, 1, 2, 0, 1}, 0, 0, 0, 1, 3},
  };
  for (const auto& c : cases) {
    StreamCheck check(kFrames, true);
    const std::uint64_t start = 37;  // the encoder began with the host's chunk 37
    for (std::size_t i = 0; i < c.sequence.size(); ++i) {
      // After a restart the numbers begin again with later chunks; the content of
      // each datagram is that of its own chunk.
      const std::uint32_t s = c.sequence[i];
      const std::uint64_t chunk = start + s + (c.restarts && i >= 3 ? 3 : 0);
      const auto bytes = Datagram(s, chunk);
      check.Accept(bytes.data(), bytes.size());
    }
    const StreamCounts& n = check.Counts();
    EXPECT_EQ(n.received, c.sequence.size()) << c.name;
    EXPECT_EQ(n.lost, c.lost) << c.name;
    EXPECT_EQ(n.duplicated, c.duplicated) << c.name;
    EXPECT_EQ(n.reordered, c.reordered) << c.name;
    EXPECT_EQ(n.restarts, c.restarts) << c.name;
    EXPECT_EQ(n.next_sequence, c.next) << c.name;
    EXPECT_EQ(n.mismatched_samples, 0u) << c.name;
    EXPECT_EQ(n.Clean(), c.lost + c.duplicated + c.reordered + c.restarts == 0) << c.name;
  }
}

TEST(StreamCheck, SamplesMustFollowTheSignalWithinOneUnit) {
  StreamCheck check(kFrames, true);
  const std::uint64_t start = 1234;
  auto feed = [&](std::uint32_t sequence, std::uint64_t chunk, int nudge = 0) {
    const auto bytes = Datagram(sequence, chunk, nudge);
    check.Accept(bytes.data(), bytes.size());
  };
  feed(0, start);
  feed(1, start + 1, 1);   // quantisation: allowed
  feed(2, start + 2, -1);
  EXPECT_EQ(check.Counts().mismatched_samples, 0u);
  feed(3, start + 3, 2);   // one sample off by two
  EXPECT_EQ(check.Counts().mismatched_samples, 1u);
  feed(4, start + 5);      // the sender skipped a chunk's samples but not its number
  EXPECT_GT(check.Counts().mismatched_samples, kFrames / 2);
  EXPECT_EQ(check.Counts().compared_samples, 5u * kFrames);
  EXPECT_EQ(check.SequenceZeroSample(), static_cast<std::int64_t>((start * kFrames) % mpxsignal::kSampleRate));
}

TEST(StreamCheck, MalformedDatagramsAndWrongFrameCounts) {
  StreamCheck check(kFrames, false);
  const auto good = Datagram(0, 0);
  auto wrong_magic = good;
  wrong_magic[0] = 'X';
  auto short_one = good;
  short_one.pop_back();
  const auto other_frames = Datagram(1, 1, 0, 128);
  for (const auto& d : {good, wrong_magic, short_one, other_frames}) check.Accept(d.data(), d.size());
  EXPECT_EQ(check.Counts().malformed, 2u);
  EXPECT_EQ(check.Counts().bad_frames, 1u);
  EXPECT_FALSE(check.Counts().Clean());
}

TEST(StreamCheck, DatagramsSentFollowsFromWhereTheStreamBegan) {
  const struct {
    std::uint32_t frames;
    std::uint64_t started_chunk, fed_at_first, fed;
    std::uint32_t first_sequence;
  } cases[] = {
      {256, 5, 7, 100, 0},
      {256, 0, 1, 10, 0},
      {256, 9, 9, 50, 0},        // arrived while its own chunk was still being fed
      {1024, 200, 201, 900, 0},  // 1024 frames: chunk boundaries repeat every 375 chunks
      {960, 3, 40, 400, 2},      // the first two datagrams never arrived
  };
  for (const auto& c : cases) {
    const std::int64_t zero =
        static_cast<std::int64_t>(((c.started_chunk - c.first_sequence) * c.frames) % mpxsignal::kSampleRate);
    const auto sent = DatagramsSent(c.fed, c.fed_at_first, c.first_sequence, zero, c.frames);
    ASSERT_TRUE(sent) << c.frames;
    EXPECT_EQ(*sent, c.fed - c.started_chunk + c.first_sequence) << c.frames;
  }
  EXPECT_FALSE(DatagramsSent(10, 5, 0, 256 * 7, 256));  // no chunk up to 5 starts there
}

// A failed result names every reason, also those the summary's counts do not show
// (nothing arrived, the number sent unknown).
TEST(StreamFaults, EveryFaultHasItsReason) {
  const auto counts = [](auto set) {
    StreamCounts c;
    c.received = 10;
    set(c);
    return c;
  };
  const struct {
    StreamCounts counts;
    std::optional<std::uint64_t> sent;
    std::vector<std::string> reasons;
  } cases[] = {
      {counts([](StreamCounts&) {}), 10, {}},
      {StreamCounts{}, std::nullopt, {"no datagram arrived"}},
      {StreamCounts{}, 5, {"no datagram arrived"}},
      {counts([](StreamCounts&) {}), std::nullopt,
       {"the number of datagrams sent is unknown, so a loss at the end cannot be ruled out"}},
      {counts([](StreamCounts& c) { c.lost = 1; }), 11, {"1 datagram lost"}},
      {counts([](StreamCounts& c) {
         c.lost = 2;
         c.duplicated = 3;
         c.reordered = 1;
         c.restarts = 2;
         c.bad_frames = 4;
         c.malformed = 1;
         c.mismatched_samples = 7;
       }),
       12,
       {"2 datagrams lost", "3 datagrams duplicated", "1 datagram out of order", "the sequence started over 2 times",
        "4 datagrams with a frame count other than the expected one", "1 datagram malformed",
        "7 samples differ from the generated signal"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(StreamFaults(c.counts, c.sent), c.reasons) << JoinReasons(c.reasons);
    // Every count Clean looks at is a reason, and nothing else is.
    if (c.sent && c.counts.received > 0) {
      EXPECT_EQ(c.counts.Clean(), c.reasons.empty());
    }
  }
  EXPECT_EQ(JoinReasons({"a", "b"}), "a; b");
  EXPECT_EQ(JoinReasons({}), "");
}

}  // namespace
