// One UDP destination of the stand-in: a socket aimed at a host and port.
#pragma once

#include <cstddef>
#include <cstdint>

class UdpSender {
 public:
  UdpSender() = default;
  UdpSender(const UdpSender&) = delete;
  UdpSender& operator=(const UdpSender&) = delete;
  ~UdpSender();

  // Resolves host and port (IPv4) and opens the socket; false when either fails.
  bool Open(const char* host, const char* port, int ttl, bool qos);
  // Marks the datagrams as expedited traffic where the platform lets a plain
  // socket do so; true when the socket took the setting.
  bool SetQoS(bool qos);
  // Sends one datagram; never blocks for long (UDP).
  bool Send(const void* data, std::size_t size);

 private:
  std::intptr_t socket_ = -1;
  alignas(8) unsigned char address_[16] = {};  // sockaddr_in
};
