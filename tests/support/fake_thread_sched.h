// FakeThreadSched: stands in for the system's thread priority and affinity calls, for
// every thread, while it exists (the seam of processing/thread_control.h).
//
//   FakeThreadSched sched(15, 0x1'0000'0003ull);  // what every thread now reads
//   ... the audio thread calls GetCurrentThreadPriority / GetCurrentThreadAffinity ...
//   sched.FailAffinityRead(true);                  // the next reads fail
//   EXPECT_EQ(sched.LastSetAffinity()->mask, 0xF0u);
//
// Only one may exist at a time. Its answers may be changed while other threads read
// them.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/thread_sched.h"

class FakeThreadSched {
 public:
  FakeThreadSched(std::int32_t priority, std::uint64_t mask, std::uint16_t group = 0);
  ~FakeThreadSched();
  FakeThreadSched(const FakeThreadSched&) = delete;
  FakeThreadSched& operator=(const FakeThreadSched&) = delete;

  void SetPriority(std::int32_t priority);
  void SetAffinity(std::uint64_t mask, std::uint16_t group = 0);
  void FailAffinityRead(bool fail);
  void FailAffinitySet(bool fail);

  // What code under test last asked to set, if anything.
  std::optional<std::int32_t> LastSetPriority() const;
  std::optional<ThreadGroupAffinity> LastSetAffinity() const;
};
