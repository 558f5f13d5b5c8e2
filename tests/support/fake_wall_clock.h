// FakeWallClock: pins the wall clock (the time log records carry) and, optionally,
// makes local time equal UTC, so log lines come out the same on every machine.
//
//   FakeWallClock clock(1709647629'042123);   // 2024-03-05 14:07:09.042123 UTC
//   clock.Set(...);                           // move it
//
// While it lives every record built on any thread gets this time, and local time is
// UTC; its destruction restores what was installed before. One at a time.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "platform/local_time.h"
#include "platform/system_clock.h"

class FakeWallClock {
 public:
  explicit FakeWallClock(std::uint64_t microsSince1970, bool localTimeIsUtc = true) {
    Now().store(microsSince1970);
    previousClock_ = platform::SetSystemClockOverride(&Read);
    if (localTimeIsUtc) {
      previousLocalTime_ = platform::SetLocalTimeOverride(&UtcLocalTime);
      ownsLocalTime_ = true;
    }
  }
  ~FakeWallClock() {
    platform::SetSystemClockOverride(previousClock_);
    if (ownsLocalTime_) platform::SetLocalTimeOverride(previousLocalTime_);
  }
  FakeWallClock(const FakeWallClock&) = delete;
  FakeWallClock& operator=(const FakeWallClock&) = delete;

  void Set(std::uint64_t microsSince1970) { Now().store(microsSince1970); }

  // The calendar time of UTC, as local time.
  static bool UtcLocalTime(std::int64_t seconds, platform::LocalTime& out) {
    using namespace std::chrono;
    const sys_seconds instant{std::chrono::seconds{seconds}};
    const sys_days day = floor<days>(instant);
    const year_month_day date{day};
    const hh_mm_ss<std::chrono::seconds> clock{instant - day};
    out.year = static_cast<int>(date.year());
    out.month = static_cast<int>(static_cast<unsigned>(date.month()));
    out.day = static_cast<int>(static_cast<unsigned>(date.day()));
    out.hour = static_cast<int>(clock.hours().count());
    out.minute = static_cast<int>(clock.minutes().count());
    out.second = static_cast<int>(clock.seconds().count());
    return true;
  }

 private:
  static std::atomic<std::uint64_t>& Now() {
    static std::atomic<std::uint64_t> now{0};
    return now;
  }
  static std::uint64_t Read() { return Now().load(); }

  platform::SystemClockFn previousClock_ = nullptr;
  platform::LocalTimeFn previousLocalTime_ = nullptr;
  bool ownsLocalTime_ = false;
};
