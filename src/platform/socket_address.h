// Socket addresses in the platform's own layout (sockaddr_in, sockaddr_in6), for
// host services that take a raw address.
#pragma once

#include <cstdint>
#include <vector>

namespace platform {

// [any-thread] The listening address for `port` (host byte order): IPv4 (16 bytes,
// 0.0.0.0, or 127.0.0.1 with `loopback`) or IPv6 (28 bytes, ::, or ::1 with
// `loopback`, flow information and scope 0), with the platform's AF_INET or AF_INET6
// and the port in network byte order. Every other byte is 0.
std::vector<unsigned char> ListenSocketAddress(bool ipv6, bool loopback, std::uint16_t port);

}  // namespace platform
