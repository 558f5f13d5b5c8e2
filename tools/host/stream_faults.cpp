/*
 * Puts the counters of a received stream into words: each nonzero fault count becomes one phrase,
 * in a fixed order, and JoinReasons makes one line of them. An empty list is the sign of a good
 * stream.
 */
#include "stream_faults.h"

namespace {

// "1 datagram lost", "3 datagrams lost"
std::string Counted(std::uint64_t n, const char* one, const char* many, const char* what) {
  return std::to_string(n) + " " + (n == 1 ? one : many) + what;
}

}  // namespace

std::vector<std::string> StreamFaults(const StreamCounts& c, std::optional<std::uint64_t> sent) {
  // Without a datagram every other count is 0, and the number sent is unknown.
  if (c.received == 0) return {"no datagram arrived"};
  std::vector<std::string> reasons;
  if (c.lost) reasons.push_back(Counted(c.lost, "datagram", "datagrams", " lost"));
  if (c.duplicated) reasons.push_back(Counted(c.duplicated, "datagram", "datagrams", " duplicated"));
  if (c.reordered) reasons.push_back(Counted(c.reordered, "datagram", "datagrams", " out of order"));
  if (c.restarts) reasons.push_back("the sequence started over " + Counted(c.restarts, "time", "times", ""));
  if (c.bad_frames)
    reasons.push_back(Counted(c.bad_frames, "datagram", "datagrams", " with a frame count other than the expected one"));
  if (c.malformed) reasons.push_back(Counted(c.malformed, "datagram", "datagrams", " malformed"));
  if (c.mismatched_samples)
    reasons.push_back(Counted(c.mismatched_samples, "sample", "samples", " differ from the generated signal"));
  // Only whether the number is known matters here. Its value is not compared, so a loss at the end
  // shows only if c.lost already includes it.
  if (!sent)
    reasons.push_back("the number of datagrams sent is unknown, so a loss at the end cannot be ruled out");
  return reasons;
}

std::string JoinReasons(const std::vector<std::string>& reasons) {
  std::string text;
  // Three lost and one restart read "3 datagrams lost; the sequence started over 1 time".
  for (const std::string& reason : reasons) text += (text.empty() ? "" : "; ") + reason;
  return text;
}
