// The operating system's id of the calling thread, as log records carry it.
#pragma once

#include <cstdint>

namespace platform {

// [any-thread] The platform id of the calling thread (GetCurrentThreadId on Windows,
// the kernel thread id on Linux), truncated to 32 bits.
std::uint32_t CurrentThreadId();

}  // namespace platform
