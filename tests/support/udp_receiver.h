// UdpReceiver: a UDP socket on 127.0.0.1 at a free port, for tests that check what
// the stand-in encoder library sends.
//
//   UdpReceiver rx;                                  // bound, port chosen by the system
//   ... add a destination "127.0.0.1", rx.Port() and feed chunks ...
//   auto packet = rx.Receive();                      // waits up to 2 s for one datagram
//   auto datagram = ParseStandinDatagram(*packet);   // header and 16-bit samples
//
// Works on Linux and under wine.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

class UdpReceiver {
 public:
  UdpReceiver();
  ~UdpReceiver();
  UdpReceiver(const UdpReceiver&) = delete;
  UdpReceiver& operator=(const UdpReceiver&) = delete;

  bool IsOpen() const { return socket_ != -1; }
  std::uint16_t Port() const { return port_; }
  // One datagram, or nothing when none arrives within `timeout_ms`. The default is
  // generous: on a busy machine the sender thread may wait long for a processor, and
  // the wait costs only when a datagram is missing.
  std::optional<std::vector<unsigned char>> Receive(int timeout_ms = 10000);

 private:
  std::intptr_t socket_ = -1;
  std::uint16_t port_ = 0;
};

// One datagram of the stand-in's stream (see tools/encoder_standin/README.md).
struct StandinDatagram {
  std::uint32_t sequence = 0;
  std::uint32_t frames = 0;
  std::vector<std::int16_t> samples;
};

// The datagram's fields, or nothing when the magic or the length is wrong.
std::optional<StandinDatagram> ParseStandinDatagram(const std::vector<unsigned char>& bytes);
