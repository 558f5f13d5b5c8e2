// FakeSteadyClock: drives SteadyClockNs from a test.
//
//   FakeSteadyClock clock(1'000'000'000);   // the steady clock now reads 1 s
//   clock.Advance(16'000'000);               // ... and now 1.016 s
//
// While it lives, every reader of SteadyClockNs (on any thread) sees the fake time;
// its destruction restores the clock that was installed before. One at a time.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/steady_clock.h"

class FakeSteadyClock {
 public:
  explicit FakeSteadyClock(std::int64_t start_ns = 1'000'000'000) {
    Now().store(start_ns);
    previous_ = SetSteadyClockSource(&Read);
  }
  ~FakeSteadyClock() { SetSteadyClockSource(previous_); }
  FakeSteadyClock(const FakeSteadyClock&) = delete;
  FakeSteadyClock& operator=(const FakeSteadyClock&) = delete;

  void Set(std::int64_t ns) { Now().store(ns); }
  void Advance(std::int64_t ns) { Now().fetch_add(ns); }
  std::int64_t Get() const { return Now().load(); }

 private:
  static std::atomic<std::int64_t>& Now() {
    static std::atomic<std::int64_t> now{0};
    return now;
  }
  static std::int64_t Read() { return Now().load(); }

  SteadyClockSource previous_ = nullptr;
};
