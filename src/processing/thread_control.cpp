/*
 * Reads and changes the calling thread's priority and affinity through one table of function
 * pointers, which starts as the platform's calls and can be swapped at run time. Each operation
 * loads the table pointer anew, so a swap takes effect at the next call. Changing the affinity is
 * a read followed by a write, and a failed read ends it before anything is set.
 */
#include "processing/thread_control.h"

#include <atomic>

#include "log/log.h"

namespace {

constexpr ThreadSchedOps kSystemOps = {PlatformGetThreadPriority, PlatformSetThreadPriority,
                                       PlatformGetThreadGroupAffinity,
                                       PlatformSetThreadGroupAffinity};
std::atomic<const ThreadSchedOps*> g_ops{&kSystemOps};

const ThreadSchedOps& Ops() { return *g_ops.load(std::memory_order_acquire); }

// The calling thread's group and mask; false, with the ERROR line, when unreadable.
bool ReadGroupAffinity(ThreadGroupAffinity& affinity) {
  if (Ops().get_group_affinity(affinity)) return true;
  LOGM(LL_ERROR, "Failed to get thread affinity");
  return false;
}

}  // namespace

void SetThreadSchedOpsForTesting(const ThreadSchedOps* ops) {
  // The release store pairs with the acquire load in Ops, so a thread that sees the new pointer
  // also sees the table's contents.
  g_ops.store(ops ? ops : &kSystemOps, std::memory_order_release);
}

std::int32_t GetCurrentThreadPriority() { return Ops().get_priority(); }

bool SetCurrentThreadPriority(std::int32_t priority) { return Ops().set_priority(priority); }

std::int32_t MapThreadPriority(std::int32_t priority) {
  switch (priority) {
    case 1:
      return 0;
    case 2:
      return 1;
    case 15:
      return 2;
    default:
      return priority;
  }
}

std::uint64_t GetCurrentThreadAffinity() {
  ThreadGroupAffinity affinity;
  return ReadGroupAffinity(affinity) ? affinity.mask : 0;
}

bool SetCurrentThreadAffinity(std::uint64_t mask) {
  ThreadGroupAffinity affinity;
  if (!ReadGroupAffinity(affinity)) return false;
  // Only the mask is replaced; the group stays the one just read.
  affinity.mask = mask;
  if (!Ops().set_group_affinity(affinity)) {
    LOGM(LL_ERROR, "Failed to set thread affinity");
    return false;
  }
  return true;
}
