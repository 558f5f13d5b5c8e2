// CTcpServer: a listening TCP server whose accepted connections and errors arrive on
// threads of the host. CHostTcpServer (host/host_tcp_server.h) is the adapter.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The meaning of the three values and of the result belongs to the host.
using TcpAcceptCallback = std::function<int(std::uint64_t, std::uint64_t, int)>;
// The host's two numbers and its error text.
using TcpErrorCallback = std::function<void(int, int, const std::string&)>;

// Flags of CTcpServer::Listen.
enum TcpListenFlags : int {
  kTcpIpv4 = 1,
  kTcpIpv6 = 2,
  kTcpLoopback = 4,
};

class CTcpServer {
 public:
  CTcpServer() = default;
  CTcpServer(const CTcpServer&) = delete;
  CTcpServer& operator=(const CTcpServer&) = delete;
  virtual ~CTcpServer() = default;

  // [control-thread] Listens on a socket address of `length` bytes; the callables
  // replace those of an earlier listen. True when the host accepted.
  virtual bool ListenAddress(const void* address, int length, TcpAcceptCallback accept,
                             TcpErrorCallback error) = 0;
  // [control-thread] Listens on `port` with TcpListenFlags and optional address texts;
  // the callables replace those of an earlier listen. True when the host accepted.
  virtual bool Listen(std::uint16_t port, int flags, const std::vector<std::string>& addresses,
                      TcpAcceptCallback accept, TcpErrorCallback error) = 0;
  // [control-thread] A host operation with two arguments of its own; its result.
  virtual std::int64_t Forward(std::int64_t a, std::int64_t b) = 0;
  // [control-thread] Asks the host about the server; true when it answers nonzero.
  virtual bool Query() = 0;

 protected:
  TcpAcceptCallback accept_;
  TcpErrorCallback error_;
};
