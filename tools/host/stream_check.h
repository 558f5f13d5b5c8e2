// The receiving end's checks on the stand-in encoder's UDP stream
// (tools/encoder_standin/README.md: "QRNL", sequence, frame count, 16-bit samples,
// all big-endian): lost, duplicated and reordered datagrams, frame counts, and
// optionally each sample against the generated test signal (mpx_signal.h).
//
// Not thread-safe: one receiving thread owns a StreamCheck; the counts are copied out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <vector>

struct QrnlDatagram {
  std::uint32_t sequence = 0;
  std::uint32_t frames = 0;
  std::vector<std::int16_t> samples;
};

// [any-thread] The datagram's fields, or nothing when the magic or the length is wrong.
std::optional<QrnlDatagram> ParseQrnlDatagram(const unsigned char* data, std::size_t size);

struct StreamCounts {
  std::uint64_t received = 0;    // datagrams, malformed ones included
  std::uint64_t malformed = 0;   // wrong magic or length
  std::uint64_t lost = 0;        // sequence numbers skipped and not (yet) arrived
  std::uint64_t duplicated = 0;  // a sequence number that had already arrived
  std::uint64_t reordered = 0;   // arrived after a later one (and then no longer lost)
  std::uint64_t restarts = 0;    // the sequence went back to 0: a new stream
  std::uint64_t bad_frames = 0;  // a frame count other than the expected one
  std::uint64_t compared_samples = 0;
  std::uint64_t mismatched_samples = 0;  // more than one unit off the generated signal
  std::uint64_t next_sequence = 0;       // one past the highest sequence number seen

  // True when nothing was lost, repeated, reordered, restarted, malformed or different.
  bool Clean() const;
};

// [any-thread] How many datagrams the encoder sent in all, from what the host knows:
// `fed_chunks` chunks were fed; the first datagram (sequence `first_sequence`) arrived
// when `fed_at_first` chunks had been fed (its own chunk among them, or still being
// fed); and sequence 0 starts at `zero_sample` of the generated signal (modulo its
// one-second period). The sending began with the latest chunk up to `fed_at_first`
// whose place in the signal fits. Nothing when no chunk fits.
std::optional<std::uint64_t> DatagramsSent(std::uint64_t fed_chunks, std::uint64_t fed_at_first,
                                           std::uint32_t first_sequence, std::int64_t zero_sample,
                                           std::uint32_t frames);

// What a datagram was, for whoever keeps the samples (the WAV writer).
enum class DatagramKind { kMalformed, kInOrder, kAfterGap, kDuplicate, kReordered, kRestart };

class StreamCheck {
 public:
  // `frames`: the expected frame count per datagram, 0 to take it from the first one.
  // `compare`: check every sample against the generated signal.
  StreamCheck(std::uint32_t frames, bool compare);

  // Classifies one datagram and updates the counts. `gap` receives the number of
  // datagrams skipped before an kAfterGap one. `parsed` receives the parsed datagram
  // (when not malformed).
  DatagramKind Accept(const unsigned char* data, std::size_t size, std::uint64_t* gap = nullptr,
                      QrnlDatagram* parsed = nullptr);

  const StreamCounts& Counts() const { return counts_; }
  // Where sequence number 0 of the current stream starts in the generated signal,
  // modulo its one-second period; nothing before a datagram matched.
  std::optional<std::int64_t> SequenceZeroSample() const;
  std::uint32_t Frames() const { return frames_; }

 private:
  void Compare(const QrnlDatagram& datagram);
  bool Align(const QrnlDatagram& datagram);

  std::uint32_t frames_;
  bool compare_;
  bool started_ = false;
  std::uint64_t expected_ = 0;           // next sequence number in order
  std::set<std::uint64_t> missing_;      // skipped numbers that may still arrive
  std::optional<std::int64_t> base_;     // signal index of sequence 0's first sample
  StreamCounts counts_;
};
