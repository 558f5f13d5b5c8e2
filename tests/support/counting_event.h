// CountingEvent: a CManualEvent that counts how often it was set, in place of the
// host's manual event. Firing runs the callable, as the host would later.
#pragma once

#include <atomic>
#include <functional>

#include "host/manual_event.h"

class CountingEvent : public CManualEvent {
 public:
  explicit CountingEvent(std::function<void()> callable = {}) : CManualEvent(std::move(callable)) {}
  void Set() override { ++sets; }
  bool Query(int, void*) override { return sets.load() != 0; }

  std::atomic<int> sets{0};
};
