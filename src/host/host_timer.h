// CHostTimer: the adapter over the host's timer entries (+0x48 to +0x68 of the
// services table), and timer_cb, through which the host fires it.
#pragma once

#include <functional>

#include "plugqrnl/plugqrnl_abi.h"
#include "host/timer.h"

class CHostTimer final : public CTimer {
 public:
  // [control-thread] Installs `callable`, then creates the host timer (+0x48) with
  // `handle`, `flag`, timer_cb and this adapter, so a tick that comes at once finds a
  // complete adapter. The timer runs only once started. When the host gives no timer,
  // logs ERROR "Creating a host timer failed" and the adapter stays inert: no entry is
  // ever called with a null timer.
  CHostTimer(const HostServicesTable* table, void* handle, bool flag,
             std::function<void()> callable);
  // [control-thread] Deletes the host timer (+0x50) when there is one; after that the
  // host fires it no more, and only then is the callable destroyed.
  ~CHostTimer() override;

  // +0x58 with `period`.
  void Start(int period) override;
  // +0x60; true when nonzero. False without a host timer.
  bool Query(int what, void* data) override;
  // +0x68.
  void Stop() override;

  // [any-thread] Whether the host created a timer.
  bool HasHostObject() const { return timer_ != nullptr; }

 private:
  const HostServicesTable* table_;
  void* timer_ = nullptr;
};

extern "C" {
// [timer-thread] `context` is a CTimer: calls its Fire. Logs ERROR "timer_cb: ..."
// for anything it throws; nothing reaches the host.
void timer_cb(void* context);
}
