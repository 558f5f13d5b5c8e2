// CHostTcpServer: the adapter over the host's TCP server entries (+0xe8 to +0x108 and
// +0x148 of the services table, all optional), and serveraccept_cb and servererror_cb.
#pragma once

#include "plugqrnl/plugqrnl_abi.h"
#include "host/log_context_call.h"
#include "host/tcp_server.h"

extern "C" {
// [host-thread] `context` is a CHostTcpServer: its accept callable's result, or 0 when
// it threw (logged as ERROR "serveraccept_cb: ...").
int serveraccept_cb(void* context, std::uint64_t a, std::uint64_t b, int c);
// [host-thread] `context` is a CHostTcpServer: calls its error callable with the two
// numbers and `length` bytes of `text` (empty for null). Logs ERROR
// "servererror_cb: ..." for anything thrown.
void servererror_cb(void* context, int a, int b, const char* text, size_t length);
}

class CHostTcpServer final : public CTcpServer {
 public:
  // [control-thread] Creates the host server (+0xe8 with `handle`) when the entry is
  // present; `name` is the log context of both callables. An entry that gives no
  // server logs ERROR "Creating a host TCP server failed"; without a server every
  // operation below is refused as without its entry, and no entry is called.
  CHostTcpServer(const HostServicesTable* table, void* handle, SharedName name);
  // [control-thread] Deletes the host server (+0xf0) when there is one and the entry
  // too; then the callables go.
  ~CHostTcpServer() override;

  // +0x100 with the address as given; false without the entry.
  bool ListenAddress(const void* address, int length, TcpAcceptCallback accept,
                     TcpErrorCallback error) override;
  // +0x148 with the port, the flags and the address texts (null-ended array, null
  // when there are none) when present. Otherwise, through +0x100 and without address
  // texts only: the IPv4 listening address when the flags hold kTcpIpv4, else the
  // IPv6 one when they hold kTcpIpv6 (loopback with kTcpLoopback); false in every
  // other case.
  bool Listen(std::uint16_t port, int flags, const std::vector<std::string>& addresses,
              TcpAcceptCallback accept, TcpErrorCallback error) override;
  // +0x108; 0 without the entry.
  std::int64_t Forward(int operation, void* data) override;
  // +0xf8; false without the entry.
  bool Query() override;

 private:
  void Install(TcpAcceptCallback accept, TcpErrorCallback error);
  bool ListenOn(const void* address, int length);

  const HostServicesTable* table_;
  void* server_ = nullptr;
  SharedName name_;

  friend int serveraccept_cb(void*, std::uint64_t, std::uint64_t, int);
  friend void servererror_cb(void*, int, int, const char*, size_t);
};
