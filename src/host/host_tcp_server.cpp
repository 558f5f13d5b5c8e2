/*
 * Carries TCP server calls to the host through optional table entries and brings the host's
 * accepts and errors back to the stored callables. Both listening methods put the callables in
 * place first, then hand the host this adapter as the context of the two C callbacks. Those cast
 * it back and run the matching callable inside an exception guard.
 */
#include "host/host_tcp_server.h"

#include <utility>

#include "log/callback_failure.h"
#include "log/log.h"
#include "platform/socket_address.h"

CHostTcpServer::CHostTcpServer(const HostServicesTable* table, void* handle, SharedName name)
    : table_(table), name_(std::move(name)) {
  if (!table_->tcp_create) return;
  server_ = table_->tcp_create(handle);
  if (!server_) LOGM(LL_ERROR, "Creating a host TCP server failed");
}

CHostTcpServer::~CHostTcpServer() {
  if (server_ && table_->tcp_delete) table_->tcp_delete(server_);
}

void CHostTcpServer::Install(TcpAcceptCallback accept, TcpErrorCallback error) {
  // The name is copied into this wrapper and the next, so both share one string, while each
  // callable is moved.
  accept_ = InLogContext(name_, std::move(accept));
  error_ = InLogContext(name_, std::move(error));
}

bool CHostTcpServer::ListenOn(const void* address, int length) {
  if (!server_ || !table_->tcp_listen_address) return false;
  return table_->tcp_listen_address(server_, address, length, serveraccept_cb, servererror_cb,
                                    this) != 0;
}

bool CHostTcpServer::ListenAddress(const void* address, int length, TcpAcceptCallback accept,
                                   TcpErrorCallback error) {
  // Installed before the host receives `this`, so an accept that arrives during the listen call
  // finds its callable.
  Install(std::move(accept), std::move(error));
  return ListenOn(address, length);
}

bool CHostTcpServer::Listen(std::uint16_t port, int flags,
                            const std::vector<std::string>& addresses, TcpAcceptCallback accept,
                            TcpErrorCallback error) {
  Install(std::move(accept), std::move(error));
  if (!server_) return false;
  if (table_->tcp_listen) {
    std::vector<const char*> texts;
    if (!addresses.empty()) {
      // The pointers borrow from `addresses`, which outlives the call. Two addresses give three
      // entries, the last one null.
      for (const std::string& address : addresses) texts.push_back(address.c_str());
      texts.push_back(nullptr);
    }
    return table_->tcp_listen(server_, port, flags, texts.empty() ? nullptr : texts.data(),
                              serveraccept_cb, servererror_cb, this) != 0;
  }
  // A raw address can only say "any" or "loopback" for one family.
  if (!table_->tcp_listen_address || !addresses.empty()) return false;
  if (!(flags & (kTcpIpv4 | kTcpIpv6))) return false;
  // IPv4 wins when both family flags are set: kTcpIpv4 | kTcpIpv6 makes this false, so the
  // fallback listens on IPv4 alone.
  const bool ipv6 = !(flags & kTcpIpv4);
  const std::vector<unsigned char> address =
      platform::ListenSocketAddress(ipv6, (flags & kTcpLoopback) != 0, port);
  return ListenOn(address.data(), static_cast<int>(address.size()));
}

std::int64_t CHostTcpServer::Forward(int operation, void* data) {
  return server_ && table_->tcp_forward ? table_->tcp_forward(server_, operation, data) : 0;
}

bool CHostTcpServer::Query() {
  return server_ && table_->tcp_query && table_->tcp_query(server_) != 0;
}

extern "C" int serveraccept_cb(void* context, std::uint64_t a, std::uint64_t b, int c) {
  int result = 0;
  GuardCallback("serveraccept_cb", CallbackLog::kMain,
                [&] { result = static_cast<CHostTcpServer*>(context)->accept_(a, b, c); });
  return result;
}

extern "C" void servererror_cb(void* context, int a, int b, const char* text, size_t length) {
  GuardCallback("servererror_cb", CallbackLog::kMain, [&] {
    // The length decides how much is copied, so the text needs no terminating null. A null pointer
    // must not reach the string constructor.
    const std::string message = text ? std::string(text, length) : std::string();
    static_cast<CHostTcpServer*>(context)->error_(a, b, message);
  });
}
