// The settings that users and JSON clients control (JSON "settings").
//
// Plain value types: default construction gives the defaults, copies share nothing,
// == compares every field (doubles as numbers, so a NaN equals nothing). No lock of
// their own: the processing host object guards its live copy with its settings mutex.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Encoding quality (JSON "quality").
struct CQualitySettings {
  std::int32_t bitrate = 320;  // kbit/s, a value of qrnl_bitrates
  std::int32_t version = 4;    // a value of qrnl_encoding_version, 1 to 5
  bool rtp = false;            // RTP packet headers

  bool operator==(const CQualitySettings&) const = default;
};

// Error recovery (JSON "recovery").
struct CRecoverySettings {
  std::int32_t redundancy_delay = 64;    // packets, 0 to 255
  std::int32_t redundancy_overhead = 4;  // packets, 0 to 255
  double keyframe_interval = 0.5;        // seconds, 0 to 5, one decimal
  double partial_keyframe_interval = 0;  // seconds, 0 to 5, one decimal
  std::int32_t limit_extra_rate = 100;   // kbit/s, 0 to 512

  bool operator==(const CRecoverySettings&) const = default;
};

// One network destination of the encoder (an element of JSON "dests").
struct CDestSettings {
  bool on = false;           // the encoder sends to this destination
  std::string host;          // address of the receiver
  std::int32_t port = 8854;  // 0 to 65535
  bool qos = true;           // quality-of-service marking of the packets
  std::string iface;         // network interface to send through (one of the status's ifaces)
  std::int32_t ttl = 8;      // multicast time-to-live, 1 to 255
  std::string descr;         // free description

  bool operator==(const CDestSettings&) const = default;
};

// The destinations (JSON "targets").
struct CTargetsSettings {
  std::vector<CDestSettings> dests;

  bool operator==(const CTargetsSettings&) const = default;
};

struct CSettings {
  CQualitySettings quality;
  CRecoverySettings recovery;
  CTargetsSettings targets;

  bool operator==(const CSettings&) const = default;
};
