// CHostEventSocket: the adapter over the host's event-socket entries (+0x110 to
// +0x138 of the services table, all optional), and eventsock_cb.
#pragma once

#include "host/event_socket.h"
#include "plugqrnl/plugqrnl_abi.h"
#include "host/log_context_call.h"

extern "C" {
// [host-thread] `context` is a CHostEventSocket: calls its callable with the event and
// `length` bytes of `data` (empty for null). Logs ERROR "eventsock_cb: ..." for
// anything thrown.
void eventsock_cb(void* context, int event, const void* data, size_t length);
}

class CHostEventSocket final : public CEventSocket {
 public:
  // [control-thread] Creates the host socket object (+0x110 with `handle`) when the
  // entry is present; `name` is the log context of the event callable. An entry that
  // gives no object logs ERROR "Creating a host event socket failed"; without an
  // object every operation below does what it does without its entry, and no entry is
  // called.
  CHostEventSocket(const HostServicesTable* table, void* handle, SharedName name);
  // [control-thread] Deletes the host object (+0x118) when there is one and the entry
  // too; then the callable goes.
  ~CHostEventSocket() override;

  // Stores what it was given (the callable under the instance's log context), then
  // +0x128 with the socket value, the mode, eventsock_cb and this adapter, when present.
  void Open(std::uint64_t socket, int mode, EventSocketCallback callback) override;
  // +0x120; false without the entry.
  bool Query() override;
  // +0x130 with the bytes; 0 without the entry.
  std::int64_t Send(const std::string& data) override;
  // +0x138; 0 without the entry.
  std::int64_t Forward(int operation, void* data) override;

 private:
  const HostServicesTable* table_;
  void* socket_object_ = nullptr;
  SharedName name_;

  friend void eventsock_cb(void*, int, const void*, size_t);
};
