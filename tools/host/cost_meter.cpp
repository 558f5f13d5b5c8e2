/*
 * Condenses recorded call durations into percentiles and one line of text. Summary sorts a copy of
 * the samples, reads each rank from it and derives the budget from the chunk size. Text then
 * prints each figure in microseconds beside its share of that budget.
 */
#include "cost_meter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

std::int64_t NearestRankPercentile(const std::vector<std::int64_t>& sorted, double p) {
  if (sorted.empty()) return 0;
  // The rank is computed in integers of a thousandth of a percent, so that 99.9 % of
  // 1000 values is exactly rank 999 and not 999.0000000001 rounded up.
  const auto milli = static_cast<std::uint64_t>(std::llround(p * 1000.0));
  const std::uint64_t n = sorted.size();
  // For p = 50 and five values, (50000 * 5 + 99999) / 100000 gives rank 3, the middle one; with
  // four values it gives 2, the lower of the middle pair.
  std::uint64_t rank = (milli * n + 100000 - 1) / 100000;  // ceil(p / 100 * n)
  // Rank 0 would make the index below wrap around.
  rank = std::clamp<std::uint64_t>(rank, 1, n);
  return sorted[rank - 1];
}

CostMeter::CostMeter(std::uint32_t frames, std::size_t expected_chunks) : frames_(frames) {
  samples_.reserve(expected_chunks);
}

CostSummary CostMeter::Summary() const {
  std::vector<std::int64_t> sorted = samples_;
  std::sort(sorted.begin(), sorted.end());
  CostSummary s;
  s.count = sorted.size();
  s.median_ns = NearestRankPercentile(sorted, 50);
  s.p99_ns = NearestRankPercentile(sorted, 99);
  s.p999_ns = NearestRankPercentile(sorted, 99.9);
  s.max_ns = sorted.empty() ? 0 : sorted.back();
  // 256 frames give about 1,333,333 ns.
  s.budget_ns = frames_ * 1e9 / 192000.0;
  return s;
}

std::string CostSummary::Text() const {
  char line[256];
  auto us = [](std::int64_t ns) { return ns / 1000.0; };
  std::snprintf(line, sizeof line,
                "median %.1f us (%.2f %%), p99 %.1f us (%.2f %%), p99.9 %.1f us (%.2f %%), "
                "max %.1f us (%.2f %%) of a %.1f us budget",
                us(median_ns), 100 * Share(median_ns), us(p99_ns), 100 * Share(p99_ns), us(p999_ns),
                100 * Share(p999_ns), us(max_ns), 100 * Share(max_ns), budget_ns / 1000.0);
  return line;
}
