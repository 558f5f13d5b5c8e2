// CTimer: a periodic timer whose callable runs on a thread of the host.
//
// The host lends timers through its services table; CHostTimer (host/host_timer.h) is
// the adapter over it. Code that only starts and stops a timer uses this interface.
#pragma once

#include <functional>

class CTimer {
 public:
  // [any-thread] `callable` (may be empty) runs at every tick.
  explicit CTimer(std::function<void()> callable = {});
  CTimer(const CTimer&) = delete;
  CTimer& operator=(const CTimer&) = delete;
  virtual ~CTimer();

  // [control-thread] Starts the timer; `period` is in the host's unit.
  virtual void Start(int period) = 0;
  // [control-thread] Asks the host about the timer; true when it answers nonzero.
  virtual bool Query() = 0;
  // [control-thread] Stops the timer.
  virtual void Stop() = 0;
  // [timer-thread] Runs the callable when one is set, else does nothing.
  virtual void Fire();

 protected:
  std::function<void()> callable_;
};
