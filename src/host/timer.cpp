/*
 * Holds a timer's callable and runs it when fired.
 */
#include "host/timer.h"

#include <utility>

CTimer::CTimer(std::function<void()> callable) : callable_(std::move(callable)) {}

CTimer::~CTimer() = default;

void CTimer::Fire() {
  // Calling an empty std::function would throw std::bad_function_call.
  if (callable_) callable_();
}
