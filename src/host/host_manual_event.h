// CHostManualEvent: the adapter over the host's manual-event entries (+0x70 to +0x88
// of the services table), and manual_cb, through which the host fires it.
#pragma once

#include <functional>

#include "plugqrnl/plugqrnl_abi.h"
#include "host/manual_event.h"

class CHostManualEvent final : public CManualEvent {
 public:
  // [control-thread] Installs `callable`, then creates the host event (+0x70) with
  // `handle`, manual_cb and this adapter. When the host gives no event, logs ERROR
  // "Creating a host manual event failed" and the adapter stays inert: no entry is ever
  // called with a null event, and Set fires nothing.
  CHostManualEvent(const HostServicesTable* table, void* handle, std::function<void()> callable);
  // [control-thread] Deletes the host event (+0x78) when there is one; after that the
  // host fires it no more, and only then is the callable destroyed.
  ~CHostManualEvent() override;

  // +0x80: the host then calls manual_cb once on a thread of its own.
  void Set() override;
  // +0x88; true when nonzero. False without a host event.
  bool Query(int what, void* data) override;

  // [any-thread] Whether the host created an event.
  bool HasHostObject() const { return event_ != nullptr; }

 private:
  const HostServicesTable* table_;
  void* event_ = nullptr;
};

extern "C" {
// [event-thread] `context` is a CManualEvent: calls its Fire. Logs ERROR
// "manual_cb: ..." for anything it throws; nothing reaches the host.
void manual_cb(void* context);
}
