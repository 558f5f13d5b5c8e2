/*
 * Keeps an event's callable and runs it when the event fires.
 */
#include "host/manual_event.h"

#include <utility>

CManualEvent::CManualEvent(std::function<void()> callable) : callable_(std::move(callable)) {}

CManualEvent::~CManualEvent() = default;

void CManualEvent::Fire() {
  if (callable_) callable_();
}
