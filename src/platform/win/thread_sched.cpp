/*
 * Reads and sets the priority and the processor-group affinity of the calling thread; no other
 * thread can be named.
 */
#include <windows.h>

#include "platform/thread_sched.h"

std::int32_t PlatformGetThreadPriority() {
  // THREAD_PRIORITY_ERROR_RETURN is passed on as it comes.
  return GetThreadPriority(GetCurrentThread());
}

bool PlatformSetThreadPriority(std::int32_t priority) {
  return SetThreadPriority(GetCurrentThread(), priority) != 0;
}

// `out` is written only on success; after a failed query it keeps the caller's values.
bool PlatformGetThreadGroupAffinity(ThreadGroupAffinity& out) {
  GROUP_AFFINITY ga{};
  if (!GetThreadGroupAffinity(GetCurrentThread(), &ga)) return false;
  out.mask = static_cast<std::uint64_t>(ga.Mask);
  out.group = ga.Group;
  return true;
}

bool PlatformSetThreadGroupAffinity(const ThreadGroupAffinity& affinity) {
  // Zeroed because Windows rejects the structure when its reserved fields are not zero.
  GROUP_AFFINITY ga{};
  ga.Mask = static_cast<KAFFINITY>(affinity.mask);
  ga.Group = affinity.group;
  return SetThreadGroupAffinity(GetCurrentThread(), &ga, nullptr) != 0;
}
