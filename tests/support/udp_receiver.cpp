/*
 * Receives datagrams on the loopback interface and decodes their header and samples. The
 * constructor stores the socket only after a successful bind, so an earlier failure leaves the
 * object closed with port 0, and Receive then returns nothing at once. ParseStandinDatagram needs
 * no socket and works on any bytes.
 */
#include "support/udp_receiver.h"

#include <cstring>

#if defined(_WIN32)
#include <winsock2.h>
#include <ws2tcpip.h>
using NativeSocket = SOCKET;
namespace {
void CloseNative(std::intptr_t s) { closesocket(static_cast<SOCKET>(s)); }
bool StartSockets() {
  WSADATA data;
  return WSAStartup(MAKEWORD(2, 2), &data) == 0;
}
}  // namespace
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>
using NativeSocket = int;
namespace {
void CloseNative(std::intptr_t s) { close(static_cast<int>(s)); }
bool StartSockets() { return true; }
}  // namespace
#endif

UdpReceiver::UdpReceiver() {
  if (!StartSockets()) return;
  const NativeSocket s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  // Winsock's INVALID_SOCKET has all bits set, so as a signed value it is -1, like the POSIX
  // error.
  if (static_cast<std::intptr_t>(s) < 0) return;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    CloseNative(static_cast<std::intptr_t>(s));
    return;
  }
  socklen_t length = sizeof address;
  // Port 0 let the system choose; this reads back its choice.
  getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  socket_ = static_cast<std::intptr_t>(s);
}

UdpReceiver::~UdpReceiver() {
  if (socket_ != -1) CloseNative(socket_);
}

std::optional<std::vector<unsigned char>> UdpReceiver::Receive(int timeout_ms) {
  if (socket_ == -1) return std::nullopt;
  const auto s = static_cast<NativeSocket>(socket_);
  fd_set ready;
  FD_ZERO(&ready);
  FD_SET(s, &ready);
  // Split into seconds and microseconds: 2500 ms becomes 2 s and 500000 us.
  timeval timeout{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
  if (select(static_cast<int>(s) + 1, &ready, nullptr, nullptr, &timeout) <= 0) return std::nullopt;
  // Larger than any UDP payload over IPv4, so no datagram is cut.
  std::vector<unsigned char> buffer(65536);
  const auto received =
      recv(s, reinterpret_cast<char*>(buffer.data()), static_cast<int>(buffer.size()), 0);
  if (received < 0) return std::nullopt;
  buffer.resize(static_cast<std::size_t>(received));
  return buffer;
}

namespace {
std::uint32_t BigEndian32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}
}  // namespace

std::optional<StandinDatagram> ParseStandinDatagram(const std::vector<unsigned char>& bytes) {
  constexpr std::size_t kHeader = 12;
  if (bytes.size() < kHeader || std::memcmp(bytes.data(), "QRNL", 4) != 0) return std::nullopt;
  StandinDatagram d;
  d.sequence = BigEndian32(bytes.data() + 4);
  d.frames = BigEndian32(bytes.data() + 8);
  // The length must match exactly: 3 frames need 12 + 6 = 18 bytes.
  if (bytes.size() != kHeader + 2 * std::size_t{d.frames}) return std::nullopt;
  for (std::size_t i = 0; i < d.frames; ++i) {
    const unsigned char* p = bytes.data() + kHeader + 2 * i;
    // High byte first: FF FE gives -2.
    d.samples.push_back(static_cast<std::int16_t>((p[0] << 8) | p[1]));
  }
  return d;
}
