/*
 * Blocks chosen kinds of library call on one condition variable until a test releases them or the
 * longest hold runs out.
 */
#include "call_gate.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "standin_test_api.h"

namespace {

std::mutex g_mutex;
std::condition_variable g_changed;
unsigned g_held = 0;  // the held kinds; under g_mutex
int g_waiting = 0;    // calls waiting now; under g_mutex

constexpr std::chrono::seconds kLongestHold{60};

void Hold(unsigned kinds) {
  {
    std::lock_guard lock(g_mutex);
    // Replaces the whole set, so holding one kind releases the others.
    g_held = kinds;
  }
  g_changed.notify_all();
}

}  // namespace

void WaitWhileHeld(unsigned kind) {
  std::unique_lock lock(g_mutex);
  if ((g_held & kind) == 0) return;
  ++g_waiting;
  g_changed.notify_all();
  // Each waiter checks only its own kind, and goes on after 60 s even if that is still held.
  g_changed.wait_for(lock, kLongestHold, [kind] { return (g_held & kind) == 0; });
  --g_waiting;
  g_changed.notify_all();
}

void ReleaseHeldCalls() { Hold(0); }

QRNL_STANDIN_API void qrnlTestHoldCalls(unsigned kinds) { Hold(kinds); }

QRNL_STANDIN_API int qrnlTestHeldCalls() {
  std::lock_guard lock(g_mutex);
  return g_waiting;
}
