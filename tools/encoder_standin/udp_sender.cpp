/*
 * Resolves one IPv4 destination and sends datagrams to it through an unconnected UDP socket. Open
 * fills in the socket and the resolved address, and SetQoS and Send work from what it stored,
 * returning false while there is no socket. The two platform branches give Winsock and POSIX
 * sockets the same small set of helpers.
 */
#include "udp_sender.h"

#include <cstring>
#include <mutex>

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
using SocketLen = int;
namespace {
void CloseSocket(std::intptr_t s) { closesocket(static_cast<SOCKET>(s)); }
void StartSockets() {
  static std::once_flag once;
  // Winsock calls, getaddrinfo included, fail until WSAStartup has run; once_flag keeps it to one
  // run when several senders open at the same time.
  std::call_once(once, [] {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
  });
}
}  // namespace
#else
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
using SocketLen = socklen_t;
namespace {
void CloseSocket(std::intptr_t s) { close(static_cast<int>(s)); }
void StartSockets() {}
}  // namespace
#endif

static_assert(sizeof(sockaddr_in) <= 16);

UdpSender::~UdpSender() {
  if (socket_ != -1) CloseSocket(socket_);
}

bool UdpSender::Open(const char* host, const char* port, int ttl, bool qos) {
  StartSockets();
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (!host || !port || getaddrinfo(host, port, &hints, &found) != 0 || !found) return false;
  // The AF_INET hint makes the first result a sockaddr_in, which fits address_; it must be copied
  // before freeaddrinfo releases the list.
  std::memcpy(address_, found->ai_addr, sizeof(sockaddr_in));
  freeaddrinfo(found);

  const auto s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
#if defined(_WIN32)
  if (s == INVALID_SOCKET) return false;
#else
  if (s < 0) return false;
#endif
  socket_ = static_cast<std::intptr_t>(s);
  // A ttl outside 0..255 leaves the system's default in place.
  if (ttl >= 0 && ttl <= 255) {
    const int value = ttl;
    setsockopt(s, IPPROTO_IP, IP_MULTICAST_TTL, reinterpret_cast<const char*>(&value),
               sizeof value);
  }
  SetQoS(qos);
  return true;
}

bool UdpSender::SetQoS(bool qos) {
  if (socket_ == -1) return false;
#if defined(_WIN32)
  (void)qos;  // Windows takes DSCP marks only through its QoS service.
  return true;
#else
  // DSCP fills the upper six bits of the TOS byte: EF is 46, and 46 << 2 is 0xB8.
  const int tos = qos ? 0xB8 : 0;  // DSCP EF
  return setsockopt(static_cast<int>(socket_), IPPROTO_IP, IP_TOS, &tos, sizeof tos) == 0;
#endif
}

bool UdpSender::Send(const void* data, std::size_t size) {
  if (socket_ == -1) return false;
#if defined(_WIN32)
  const auto s = static_cast<SOCKET>(socket_);
  const int length = static_cast<int>(size);
#else
  const int s = static_cast<int>(socket_);
  const std::size_t length = size;
#endif
  return sendto(s, static_cast<const char*>(data), length, 0,
                reinterpret_cast<const sockaddr*>(address_),
                static_cast<SocketLen>(sizeof(sockaddr_in))) >= 0;
}
