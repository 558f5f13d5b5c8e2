/*
 * Stands in for the thread scheduling calls with plain functions over file-wide state, since a
 * table of function pointers has no object to carry it. A test sets what the reads answer through
 * the atomics, and the last values set are kept under `g_mutex` for it to inspect. A set never
 * alters what a later read returns.
 */
#include "support/fake_thread_sched.h"

#include <atomic>
#include <cstdlib>
#include <mutex>

#include "processing/thread_control.h"

namespace {

std::atomic<bool> g_active{false};
std::atomic<std::int32_t> g_priority{0};
std::atomic<std::uint64_t> g_mask{0};
std::atomic<std::uint16_t> g_group{0};
std::atomic<bool> g_fail_read{false};
std::atomic<bool> g_fail_set{false};
std::mutex g_mutex;
std::optional<std::int32_t> g_set_priority;
std::optional<ThreadGroupAffinity> g_set_affinity;

std::int32_t FakeGetPriority() { return g_priority.load(); }

bool FakeSetPriority(std::int32_t priority) {
  std::lock_guard lock(g_mutex);
  g_set_priority = priority;
  return true;
}

bool FakeGetAffinity(ThreadGroupAffinity& out) {
  if (g_fail_read.load()) return false;
  out.mask = g_mask.load();
  out.group = g_group.load();
  return true;
}

bool FakeSetAffinity(const ThreadGroupAffinity& affinity) {
  std::lock_guard lock(g_mutex);
  g_set_affinity = affinity;
  // The request is recorded even when the answer is failure, so a test can still see what was
  // tried.
  return !g_fail_set.load();
}

constexpr ThreadSchedOps kFakeOps = {FakeGetPriority, FakeSetPriority, FakeGetAffinity,
                                     FakeSetAffinity};

}  // namespace

FakeThreadSched::FakeThreadSched(std::int32_t priority, std::uint64_t mask, std::uint16_t group) {
  if (g_active.exchange(true)) std::abort();  // two fakes would share one state
  SetPriority(priority);
  SetAffinity(mask, group);
  g_fail_read = false;
  g_fail_set = false;
  {
    std::lock_guard lock(g_mutex);
    g_set_priority.reset();
    g_set_affinity.reset();
  }
  // Installed last, once the answers, fault flags and recorded values are reset, so no call sees
  // an earlier fake's leftovers.
  SetThreadSchedOpsForTesting(&kFakeOps);
}

FakeThreadSched::~FakeThreadSched() {
  // The table is withdrawn before `g_active` is cleared; the other way round, this null could
  // replace the table of a fake just built on another thread.
  SetThreadSchedOpsForTesting(nullptr);
  g_active = false;
}

void FakeThreadSched::SetPriority(std::int32_t priority) { g_priority = priority; }

void FakeThreadSched::SetAffinity(std::uint64_t mask, std::uint16_t group) {
  g_mask = mask;
  g_group = group;
}

void FakeThreadSched::FailAffinityRead(bool fail) { g_fail_read = fail; }
void FakeThreadSched::FailAffinitySet(bool fail) { g_fail_set = fail; }

std::optional<std::int32_t> FakeThreadSched::LastSetPriority() const {
  std::lock_guard lock(g_mutex);
  // Empty until a priority has been set since this fake was built.
  return g_set_priority;
}

std::optional<ThreadGroupAffinity> FakeThreadSched::LastSetAffinity() const {
  std::lock_guard lock(g_mutex);
  return g_set_affinity;
}
