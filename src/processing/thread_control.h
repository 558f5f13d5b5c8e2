// The calling thread's priority and processor affinity, read on the audio thread and
// handed to the encoder library's own threads.
//
// Priorities are on the Windows scale (0 normal, 1 above normal, 2 highest, 15 time
// critical, negative below normal); the affinity is the mask within the thread's
// processor group. Every function acts on the calling thread only and keeps no state.
#pragma once

#include <cstdint>

#include "platform/thread_sched.h"

// [any-thread] The priority as the system reports it; its error value passes as it
// comes, without a log line. Never blocks.
std::int32_t GetCurrentThreadPriority();
// [any-thread] True when the system took the priority.
bool SetCurrentThreadPriority(std::int32_t priority);
// [any-thread] Pure: 1 -> 0, 2 -> 1, 15 -> 2, anything else unchanged (each priority
// above normal becomes the next lower one).
std::int32_t MapThreadPriority(std::int32_t priority);
// [any-thread] The affinity mask; 0 (with ERROR "Failed to get thread affinity"
// through the main logger) when it cannot be read. Blocks only for that log line.
std::uint64_t GetCurrentThreadAffinity();
// [any-thread] Sets the mask within the thread's current group. False, with ERROR
// "Failed to get thread affinity" or "Failed to set thread affinity", on failure.
bool SetCurrentThreadAffinity(std::uint64_t mask);

// The system calls behind the functions above. Tests replace them to give a thread
// any priority and mask, whichever thread asks.
struct ThreadSchedOps {
  std::int32_t (*get_priority)();
  bool (*set_priority)(std::int32_t priority);
  bool (*get_group_affinity)(ThreadGroupAffinity& out);
  bool (*set_group_affinity)(const ThreadGroupAffinity& affinity);
};

// [control-thread] Tests only. Installs `ops` (kept by pointer; it must outlive its
// use) for every thread; null restores the system's calls.
void SetThreadSchedOpsForTesting(const ThreadSchedOps* ops);
