/*
 * Maps a numeric priority and a 64-bit CPU mask onto the calling thread's pthread policy and
 * affinity. Priorities collapse to two levels, so a value read back may differ from the one set:
 * 20 returns as 15, and 10 as 0.
 */
#include <pthread.h>
#include <sched.h>

#include "platform/thread_sched.h"

namespace {
constexpr std::int32_t kTimeCritical = 15;
constexpr unsigned kMaskBits = 64;
}  // namespace

std::int32_t PlatformGetThreadPriority() {
  int policy = 0;
  sched_param param{};
  if (pthread_getschedparam(pthread_self(), &policy, &param) != 0)
    return kThreadPriorityErrorReturn;
  return (policy == SCHED_FIFO || policy == SCHED_RR) ? kTimeCritical : 0;
}

bool PlatformSetThreadPriority(std::int32_t priority) {
  sched_param param{};
  int policy = SCHED_OTHER;
  if (priority >= kTimeCritical) {
    policy = SCHED_FIFO;
    // SCHED_FIFO does not accept the 0 that SCHED_OTHER requires, so the lowest real-time level is
    // used.
    param.sched_priority = sched_get_priority_min(SCHED_FIFO);
  }
  return pthread_setschedparam(pthread_self(), policy, &param) == 0;
}

bool PlatformGetThreadGroupAffinity(ThreadGroupAffinity& out) {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (pthread_getaffinity_np(pthread_self(), sizeof set, &set) != 0) return false;
  std::uint64_t mask = 0;
  // CPUs 0 and 2 give mask 5; CPUs from 64 up are not reported.
  for (unsigned cpu = 0; cpu < kMaskBits; ++cpu)
    if (CPU_ISSET(cpu, &set)) mask |= std::uint64_t{1} << cpu;
  out.mask = mask;
  out.group = 0;
  return true;
}

bool PlatformSetThreadGroupAffinity(const ThreadGroupAffinity& affinity) {
  if (affinity.group != 0) return false;
  cpu_set_t set;
  CPU_ZERO(&set);
  for (unsigned cpu = 0; cpu < kMaskBits; ++cpu)
    if (affinity.mask & (std::uint64_t{1} << cpu)) CPU_SET(cpu, &set);
  return pthread_setaffinity_np(pthread_self(), sizeof set, &set) == 0;
}
