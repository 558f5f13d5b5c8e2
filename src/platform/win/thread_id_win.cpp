/*
 * Gives the calling thread's Windows id as a fixed-width number.
 */
#include <windows.h>

#include "platform/thread_id.h"

namespace platform {

std::uint32_t CurrentThreadId() { return static_cast<std::uint32_t>(GetCurrentThreadId()); }

}  // namespace platform
