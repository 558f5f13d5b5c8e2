// Work that ends inside a library call the stand-in encoder library holds
// (qrnlTestHoldCalls): a library that takes as long as the test needs to connect, to
// look a name up or to refuse, without any sleep.
//
//   qrnlTestHoldCalls(QRNL_TEST_HOLD_CREATE);
//   {
//     HeldWork tick([&] { host.Tick(1); });   // the deferred start, inside the create
//     ASSERT_TRUE(CallsHeld(1));
//     ... what must not wait for the call ...
//   }                                        // the call let go, the tick joined
//
// Header only, for the tests that link the stand-in.
#pragma once

#include <chrono>
#include <functional>
#include <thread>
#include <utility>

#include "encoder_standin/standin_test_api.h"
#include "support/hang_guard.h"

// Waits, at most kHangDeadline, until `calls` library calls wait in the hold.
inline bool CallsHeld(int calls) {
  const auto end = std::chrono::steady_clock::now() + kHangDeadline;
  while (qrnlTestHeldCalls() != calls) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Runs `work` on a thread of its own. Finish (or the end of the object's scope) lets
// every held call go on and joins the thread, whatever failed meanwhile.
class HeldWork {
 public:
  explicit HeldWork(std::function<void()> work) : thread_(std::move(work)) {}
  ~HeldWork() { Finish(); }
  HeldWork(const HeldWork&) = delete;
  HeldWork& operator=(const HeldWork&) = delete;
  void Finish() {
    qrnlTestHoldCalls(0);
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread thread_;
};
