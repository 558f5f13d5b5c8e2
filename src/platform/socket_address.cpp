/*
 * Builds an IPv4 or IPv6 listening address in the platform's own struct and returns a copy of its
 * raw bytes. Each struct is zeroed first, so without `loopback` the address field stays the
 * wildcard.
 */
#include "platform/socket_address.h"

#include <cstring>

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netinet/in.h>
#include <sys/socket.h>
#endif

namespace platform {

namespace {

// The port's two bytes, most significant first, without calling into the socket library.
void StorePort(void* field, std::uint16_t port) {
  // Shifting makes the result independent of the host's byte order: port 8080 (0x1F90) is stored
  // as 0x1F, 0x90.
  const unsigned char bytes[2] = {static_cast<unsigned char>(port >> 8),
                                  static_cast<unsigned char>(port & 0xff)};
  std::memcpy(field, bytes, sizeof bytes);
}

template <typename Address>
std::vector<unsigned char> Bytes(const Address& address) {
  std::vector<unsigned char> bytes(sizeof address);
  std::memcpy(bytes.data(), &address, sizeof address);
  return bytes;
}

}  // namespace

std::vector<unsigned char> ListenSocketAddress(bool ipv6, bool loopback, std::uint16_t port) {
  if (ipv6) {
    sockaddr_in6 address;
    std::memset(&address, 0, sizeof address);
    address.sin6_family = AF_INET6;
    StorePort(&address.sin6_port, port);
    if (loopback) reinterpret_cast<unsigned char*>(&address.sin6_addr)[15] = 1;
    return Bytes(address);
  }
  sockaddr_in address;
  // Bytes copies the whole struct, padding included, so nothing may be left uninitialised.
  std::memset(&address, 0, sizeof address);
  address.sin_family = AF_INET;
  StorePort(&address.sin_port, port);
  if (loopback) {
    const unsigned char local[4] = {127, 0, 0, 1};
    std::memcpy(&address.sin_addr, local, sizeof local);
  }
  return Bytes(address);
}

}  // namespace platform
