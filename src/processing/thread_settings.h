// thread_settings: the audio thread's scheduling priority and processor affinity, as
// the stage captures them on the first chunk it cannot feed, to give them to the
// encoder's own threads.
#pragma once

#include <cstdint>

struct thread_settings {
  // The priority as the platform reports it: 0 normal, 1 above normal, 2 highest,
  // 15 time critical, negative values below normal.
  std::int32_t priority = 0;
  // The affinity mask within the thread's processor group; 0 when unknown.
  std::uint64_t affinity_mask = 0;
};
