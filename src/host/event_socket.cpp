/*
 * Keeps the socket, mode and callback for the derived adapter.
 */
#include "host/event_socket.h"

#include <utility>

void CEventSocket::Open(std::uint64_t socket, int mode, EventSocketCallback callback) {
  socket_ = socket;
  mode_ = mode;
  callback_ = std::move(callback);
}
