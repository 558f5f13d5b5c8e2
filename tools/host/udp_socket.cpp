// UDP on loopback for the receiver, and the destination check: the same calls on both
// platforms once the names in socket_api.h (posix/ or win/) are in place.
#include <cstdint>

#include "socket_api.h"
#include "tool_platform.h"

namespace hostplat {

UdpSocket::UdpSocket() = default;

UdpSocket::~UdpSocket() {
  if (socket_ != -1) CloseSocket(static_cast<NativeSocket>(socket_));
}

bool UdpSocket::Bind(std::uint16_t port, std::string& error) {
  if (!StartSockets()) {
    error = "sockets are not available";
    return false;
  }
  const NativeSocket s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (!ValidSocket(s)) {
    error = "cannot open a UDP socket: " + SocketErrorText(LastSocketError());
    return false;
  }
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  if (bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    const int code = LastSocketError();
    error = IsAddressInUse(code) ? "port " + std::to_string(port) + " is already in use"
                                 : "cannot receive on port " + std::to_string(port) + ": " +
                                       SocketErrorText(code);
    CloseSocket(s);
    return false;
  }
  socklen_t length = sizeof address;
  getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  // A second's worth of datagrams waits in the socket when the receiver falls behind.
  int buffer = 4 << 20;
  setsockopt(s, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&buffer), sizeof buffer);
  port_ = ntohs(address.sin_port);
  socket_ = static_cast<std::intptr_t>(s);
  return true;
}

bool UdpSocket::Receive(std::vector<unsigned char>& buffer, int timeout_ms) {
  if (socket_ == -1) return false;
  const auto s = static_cast<NativeSocket>(socket_);
  fd_set ready;
  FD_ZERO(&ready);
  FD_SET(s, &ready);
  timeval timeout{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
  if (select(static_cast<int>(s) + 1, &ready, nullptr, nullptr, &timeout) <= 0) return false;
  buffer.resize(65536);
  const auto received = recv(s, reinterpret_cast<char*>(buffer.data()), static_cast<int>(buffer.size()), 0);
  if (received < 0) return false;
  buffer.resize(static_cast<std::size_t>(received));
  return true;
}

bool CheckUdpDestination(const std::string& host, std::uint16_t port, std::string& error) {
  if (!StartSockets()) {
    error = "sockets are not available";
    return false;
  }
  const std::string where = host + ":" + std::to_string(port);
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  // Dotted numbers are taken as they are, never sent to a name server.
  if (host.find_first_not_of("0123456789.") == std::string::npos) hints.ai_flags = AI_NUMERICHOST;
  addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || !found) {
    error = "destination " + where + " is unreachable: the host '" + host + "' cannot be resolved";
    return false;
  }
  const NativeSocket s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  bool ok = ValidSocket(s);
  int code = ok ? 0 : LastSocketError();
  // Connecting a UDP socket sends nothing; it only asks the system for a route.
  if (ok && connect(s, found->ai_addr, static_cast<socklen_t>(found->ai_addrlen)) != 0) {
    ok = false;
    code = LastSocketError();
  }
  if (ValidSocket(s)) CloseSocket(s);
  freeaddrinfo(found);
  if (!ok) error = "destination " + where + " is unreachable: " + SocketErrorText(code);
  return ok;
}

}  // namespace hostplat
