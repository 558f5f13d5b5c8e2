/*
 * Passes event-socket calls on to optional host entries and turns the host's C callback back into
 * a C++ call. The constructor obtains the host object; Open then stores the callable and registers
 * this adapter as context, which is how eventsock_cb finds the callable again. Without the object
 * or the matching entry, an operation does nothing or returns false or 0.
 */
#include "host/host_event_socket.h"

#include <utility>

#include "log/callback_failure.h"
#include "log/log.h"

CHostEventSocket::CHostEventSocket(const HostServicesTable* table, void* handle, SharedName name)
    : table_(table), name_(std::move(name)) {
  if (!table_->evsock_create) return;
  socket_object_ = table_->evsock_create(handle);
  if (!socket_object_) LOGM(LL_ERROR, "Creating a host event socket failed");
}

CHostEventSocket::~CHostEventSocket() {
  if (socket_object_ && table_->evsock_delete) table_->evsock_delete(socket_object_);
}

void CHostEventSocket::Open(std::uint64_t socket, int mode, EventSocketCallback callback) {
  // Stored before the host learns of this adapter: eventsock_cb reads callback_, and an event
  // could come before evsock_open returns.
  CEventSocket::Open(socket, mode, InLogContext(name_, std::move(callback)));
  if (socket_object_ && table_->evsock_open)
    table_->evsock_open(socket_object_, socket, mode, eventsock_cb, this);
}

bool CHostEventSocket::Query() {
  return socket_object_ && table_->evsock_query && table_->evsock_query(socket_object_) != 0;
}

std::int64_t CHostEventSocket::Send(const std::string& data) {
  if (!socket_object_ || !table_->evsock_send) return 0;
  return table_->evsock_send(socket_object_, data.data(), data.size());
}

std::int64_t CHostEventSocket::Forward(int operation, void* data) {
  if (!socket_object_ || !table_->evsock_forward) return 0;
  return table_->evsock_forward(socket_object_, operation, data);
}

extern "C" void eventsock_cb(void* context, int event, const void* data, size_t length) {
  GuardCallback("eventsock_cb", CallbackLog::kMain, [&] {
    // Built with the explicit length, so zero bytes inside the data are kept.
    const std::string bytes = data ? std::string(static_cast<const char*>(data), length) : std::string();
    static_cast<CHostEventSocket*>(context)->callback_(event, bytes);
  });
}
