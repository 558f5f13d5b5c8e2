// The per-chunk cost meter: how long each ProcessAudio call took, summarised as a
// DAW's plug-in meter shows it (median, 99th and 99.9th percentile, maximum) and as a
// share of the chunk's real-time budget, frames / 192000 s.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// [any-thread] The nearest-rank percentile `p` (0 < p <= 100) of `sorted` (ascending):
// the smallest value that at least p % of the values do not exceed. 0 when empty.
std::int64_t NearestRankPercentile(const std::vector<std::int64_t>& sorted, double p);

struct CostSummary {
  std::size_t count = 0;
  std::int64_t median_ns = 0, p99_ns = 0, p999_ns = 0, max_ns = 0;
  double budget_ns = 0;  // one chunk's real time

  double Share(std::int64_t ns) const { return budget_ns > 0 ? ns / budget_ns : 0; }
  // "per-chunk cost: median 3.1 us (0.2 %), p99 ..., p99.9 ..., max ..., of a 1333.3 us budget"
  std::string Text() const;
};

// Written by the audio thread only; read once it has stopped.
class CostMeter {
 public:
  // `frames` per chunk; `expected_chunks` are reserved so that recording never
  // allocates on the steady path of a run of the planned length.
  CostMeter(std::uint32_t frames, std::size_t expected_chunks);
  void Add(std::int64_t ns) { samples_.push_back(ns); }
  CostSummary Summary() const;

 private:
  std::uint32_t frames_;
  std::vector<std::int64_t> samples_;
};
