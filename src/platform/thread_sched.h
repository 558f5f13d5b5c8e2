// The calling thread's scheduling priority and processor affinity.
//
// Priorities use the Windows scale: 0 normal, 1 above normal, 2 highest, 15 time
// critical, negative values below normal. On Linux a real-time policy (SCHED_FIFO,
// SCHED_RR) reads as 15 and anything else as 0; setting 15 asks for SCHED_FIFO,
// setting anything else asks for the normal policy.
//
// Affinity is a processor group and a 64-bit mask within it. Linux has one group,
// 0, made of the first 64 processors.
#pragma once

#include <cstdint>

struct ThreadGroupAffinity {
  std::uint64_t mask = 0;
  std::uint16_t group = 0;
};

// What reading the priority returns when it fails (the Windows error value).
inline constexpr std::int32_t kThreadPriorityErrorReturn = 0x7fffffff;

// [any-thread] Acts on the calling thread; never blocks.
std::int32_t PlatformGetThreadPriority();
// [any-thread] Acts on the calling thread. False when the system refused.
bool PlatformSetThreadPriority(std::int32_t priority);
// [any-thread] Acts on the calling thread; never blocks. False when unreadable.
bool PlatformGetThreadGroupAffinity(ThreadGroupAffinity& out);
// [any-thread] Acts on the calling thread. False when the system refused.
bool PlatformSetThreadGroupAffinity(const ThreadGroupAffinity& affinity);
