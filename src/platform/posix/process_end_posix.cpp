#include <atomic>

#include "platform/process_end.h"

namespace platform {
namespace {

std::atomic<bool> g_ending{false};

// Built when the library is loaded, so exit() reaches its destructor among the plug-in's
// own clean-up: before that of whatever was loaded earlier. It only stores.
struct MarkEndAtExit {
  ~MarkEndAtExit() { g_ending.store(true, std::memory_order_release); }
};
[[maybe_unused]] const MarkEndAtExit g_markEnd;

}  // namespace

bool ProcessEnding() noexcept { return g_ending.load(std::memory_order_acquire); }

}  // namespace platform
