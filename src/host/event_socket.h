// CEventSocket: a socket that the host watches, whose events arrive on a thread of the
// host. CHostEventSocket (host/host_event_socket.h) is the adapter.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

// The host's event number and the event's bytes.
using EventSocketCallback = std::function<void(int event, const std::string& data)>;

class CEventSocket {
 public:
  static constexpr std::uint64_t kNoSocket = ~std::uint64_t{0};

  CEventSocket() = default;
  CEventSocket(const CEventSocket&) = delete;
  CEventSocket& operator=(const CEventSocket&) = delete;
  virtual ~CEventSocket() = default;

  // [control-thread] Stores the socket value, the mode and the callable (replacing an
  // earlier one); may be repeated.
  virtual void Open(std::uint64_t socket, int mode, EventSocketCallback callback);
  // [control-thread] Asks the host about the socket; true when it answers nonzero.
  virtual bool Query() = 0;
  // [control-thread] Sends the bytes; the host's result.
  virtual std::int64_t Send(const std::string& data) = 0;
  // [control-thread] A host operation with two arguments of its own; its result.
  virtual std::int64_t Forward(std::int64_t a, std::int64_t b) = 0;

  std::uint64_t Socket() const { return socket_; }
  int Mode() const { return mode_; }

 protected:
  std::uint64_t socket_ = kNoSocket;
  int mode_ = 1;
  EventSocketCallback callback_;
};
