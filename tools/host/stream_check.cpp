#include "stream_check.h"

#include <cstdlib>
#include <cstring>

#include "mpx_signal.h"

namespace {

constexpr std::size_t kHeader = 12;
// Skipped numbers remembered for reorder detection; a larger gap still counts as lost.
constexpr std::size_t kMaxMissing = 65536;

std::uint32_t BigEndian32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}

bool Matches(std::int16_t received, std::uint64_t index) {
  const int expected = mpxsignal::ToPcm16(mpxsignal::SampleAt(index));
  return std::abs(int{received} - expected) <= 1;  // one unit of 16-bit quantisation
}

}  // namespace

std::optional<QrnlDatagram> ParseQrnlDatagram(const unsigned char* data, std::size_t size) {
  if (size < kHeader || std::memcmp(data, "QRNL", 4) != 0) return std::nullopt;
  QrnlDatagram d;
  d.sequence = BigEndian32(data + 4);
  d.frames = BigEndian32(data + 8);
  if (size != kHeader + 2 * std::size_t{d.frames}) return std::nullopt;
  d.samples.resize(d.frames);
  for (std::size_t i = 0; i < d.frames; ++i) {
    const unsigned char* p = data + kHeader + 2 * i;
    d.samples[i] = static_cast<std::int16_t>((p[0] << 8) | p[1]);
  }
  return d;
}

bool StreamCounts::Clean() const {
  return malformed == 0 && lost == 0 && duplicated == 0 && reordered == 0 && restarts == 0 &&
         bad_frames == 0 && mismatched_samples == 0;
}

StreamCheck::StreamCheck(std::uint32_t frames, bool compare) : frames_(frames), compare_(compare) {}

DatagramKind StreamCheck::Accept(const unsigned char* data, std::size_t size, std::uint64_t* gap,
                                 QrnlDatagram* parsed) {
  ++counts_.received;
  auto datagram = ParseQrnlDatagram(data, size);
  if (!datagram) {
    ++counts_.malformed;
    return DatagramKind::kMalformed;
  }
  if (frames_ == 0) frames_ = datagram->frames;
  if (datagram->frames != frames_) ++counts_.bad_frames;

  const std::uint64_t sequence = datagram->sequence;
  DatagramKind kind = DatagramKind::kInOrder;
  if (started_ && sequence == 0 && expected_ > 1 && !missing_.count(0)) {
    // The encoder began a new stream (a reset or a new encoder): count it and follow.
    ++counts_.restarts;
    missing_.clear();  // what the old stream missed stays counted as lost
    expected_ = 0;
    base_.reset();
    kind = DatagramKind::kRestart;
  }
  started_ = true;
  if (sequence >= expected_) {
    const std::uint64_t skipped = sequence - expected_;
    if (skipped > 0) {
      counts_.lost += skipped;
      for (std::uint64_t s = expected_; s < sequence && missing_.size() < kMaxMissing; ++s)
        missing_.insert(s);
      if (kind == DatagramKind::kInOrder) kind = DatagramKind::kAfterGap;
    }
    if (gap) *gap = skipped;
    expected_ = sequence + 1;
  } else if (missing_.erase(sequence)) {
    --counts_.lost;
    ++counts_.reordered;
    kind = DatagramKind::kReordered;
  } else {
    ++counts_.duplicated;
    kind = DatagramKind::kDuplicate;
  }
  if (expected_ > counts_.next_sequence) counts_.next_sequence = expected_;
  if (compare_ && kind != DatagramKind::kDuplicate) Compare(*datagram);
  if (parsed) *parsed = std::move(*datagram);
  return kind;
}

bool StreamCheck::Align(const QrnlDatagram& d) {
  // The encoder starts with whichever chunk the host fed once it was running, so the
  // first datagram's place in the signal is found by search. The signal repeats every
  // second, so starts within two seconds cover every chunk boundary's place in it.
  if (d.frames == 0) return false;
  const std::uint64_t candidates = 2ull * mpxsignal::kSampleRate / d.frames + 1;
  for (std::uint64_t c = 0; c < candidates; ++c) {
    const std::uint64_t start = c * d.frames;
    bool all = true;
    for (std::size_t i = 0; i < d.samples.size() && all; ++i) all = Matches(d.samples[i], start + i);
    if (all) {
      base_ = static_cast<std::int64_t>(start) -
              static_cast<std::int64_t>(std::uint64_t{d.sequence} * frames_);
      return true;
    }
  }
  return false;
}

void StreamCheck::Compare(const QrnlDatagram& d) {
  counts_.compared_samples += d.samples.size();
  if (!base_ && !Align(d)) {
    counts_.mismatched_samples += d.samples.size();
    return;
  }
  // Offsets below zero are taken modulo the signal's one-second period.
  constexpr std::int64_t kPeriod = mpxsignal::kSampleRate;
  std::int64_t first = *base_ + static_cast<std::int64_t>(std::uint64_t{d.sequence} * frames_);
  first = ((first % kPeriod) + kPeriod) % kPeriod;
  for (std::size_t i = 0; i < d.samples.size(); ++i)
    if (!Matches(d.samples[i], static_cast<std::uint64_t>(first) + i)) ++counts_.mismatched_samples;
}

std::optional<std::int64_t> StreamCheck::SequenceZeroSample() const {
  if (!base_) return std::nullopt;
  constexpr std::int64_t kPeriod = mpxsignal::kSampleRate;
  return ((*base_ % kPeriod) + kPeriod) % kPeriod;
}

std::optional<std::uint64_t> DatagramsSent(std::uint64_t fed_chunks, std::uint64_t fed_at_first,
                                           std::uint32_t first_sequence, std::int64_t zero_sample,
                                           std::uint32_t frames) {
  if (frames == 0) return std::nullopt;
  constexpr std::uint64_t kPeriod = mpxsignal::kSampleRate;
  const std::uint64_t first_sample =
      (static_cast<std::uint64_t>(zero_sample) + std::uint64_t{first_sequence} * frames) % kPeriod;
  // The latest chunk c <= fed_at_first with c * frames = first_sample (mod the period).
  const std::uint64_t span = kPeriod * frames;  // more than a full cycle of residues
  for (std::uint64_t back = 0; back <= fed_at_first && back <= span; ++back) {
    const std::uint64_t c = fed_at_first - back;
    if ((c * frames) % kPeriod != first_sample) continue;
    if (c < first_sequence) return std::nullopt;  // sequence 0 would precede the stream
    return fed_chunks - (c - first_sequence);
  }
  return std::nullopt;
}
