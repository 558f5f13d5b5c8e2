// Conversion of seconds since 1970 to the broken-down UTC calendar time.
#pragma once

#include <cstdint>
#include <ctime>

namespace platform {

// [any-thread] The UTC calendar time of the instant (all nine standard fields, the
// daylight flag 0). Returns false, with `out` zeroed, when the instant cannot be
// converted.
bool ToUtcTime(std::int64_t secondsSince1970, std::tm& out);

}  // namespace platform
