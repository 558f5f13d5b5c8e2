// CManualEvent: an event that one side sets and whose callable runs later, on a
// thread of the host.
//
// The host lends manual events through its services table; the adapter over that
// table (CHostManualEvent) derives from this interface. The host-value store sets its
// listeners through this interface only, so tests can listen with an event of their own.
#pragma once

#include <functional>

class CManualEvent {
 public:
  // [any-thread] `callable` (may be empty) runs each time the event fires.
  explicit CManualEvent(std::function<void()> callable = {});
  CManualEvent(const CManualEvent&) = delete;
  CManualEvent& operator=(const CManualEvent&) = delete;
  virtual ~CManualEvent();

  // [any-thread] Signals the event; the host then fires it on a thread of its own.
  // Must not block on anything the callable takes: callers may hold their own locks.
  virtual void Set() = 0;

  // [any-thread] Asks the host about the event (`what` and `data` are the host's); true
  // when it answers nonzero.
  virtual bool Query(int what, void* data) = 0;

  // [any-thread] (the host's event thread) Runs the callable when one is set, else does nothing.
  virtual void Fire();

 protected:
  std::function<void()> callable_;
};
