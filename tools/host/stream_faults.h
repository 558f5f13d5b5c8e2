// Why a received stream is not clean, in words, so that a failed result never stands
// without its reason (a summary can show "lost 0" and "mismatched 0" and still fail).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "stream_check.h"

// [any-thread] One reason per fault of the stream whose checks gave `counts`, when
// `sent` datagrams were sent in all (nothing: unknown); empty when it is clean:
// something arrived, nothing was lost, repeated, reordered, restarted, malformed or
// different, and the number sent is known (a loss at the end shows only against it).
std::vector<std::string> StreamFaults(const StreamCounts& counts, std::optional<std::uint64_t> sent);

// [any-thread] The reasons joined by "; ".
std::string JoinReasons(const std::vector<std::string>& reasons);
