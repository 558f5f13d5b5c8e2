// The status values that the processing publishes (JSON "vu"). Written to JSON only,
// never read. Plain value types like the settings records; no lock of their own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A peak meter.
struct CPeakHold {
  double hold = 0;  // the held peak
  double pk = 0;    // the current peak

  bool operator==(const CPeakHold&) const = default;
};

// Status of the encoder (JSON "vu" -> "settings" -> "quality").
struct CQualityVu {
  bool active = false;                    // an encoder instance runs
  bool support_rtp = false;               // the running encoder supports RTP headers
  bool support_partial_keyframe = false;  // ... and partial key frames
  std::int32_t status = 0;                // a value of general_status
  std::string lib_version;                // version text of the encoder library
  bool error = false;                     // the current status is an error
  // Meters, written only on request; nothing in the system assigns them.
  CPeakHold in;
  CPeakHold peak_level;
  double pilot_level = 0;
  double rds_level = 0;

  bool operator==(const CQualityVu&) const = default;
};

// JSON "vu" -> "settings" -> "recovery".
struct CRecoveryVu {
  std::int32_t limit_rate_vu = 0;  // kbit/s, the encoder's total rate

  bool operator==(const CRecoveryVu&) const = default;
};

// State of one destination, at the index of its CDestSettings.
struct CDestStatus {
  bool error = false;
  std::string error_string;  // what went wrong; empty when nothing

  bool operator==(const CDestStatus&) const = default;
};

// JSON "vu" -> "settings" -> "targets".
struct CTargetsVu {
  std::vector<std::string> ifaces;       // network interface names the encoder library reports
  std::vector<CDestStatus> dest_status;  // one per destination

  bool operator==(const CTargetsVu&) const = default;
};

// The status mirrors the settings tree under a member "settings" of "vu".
struct CVuStatus {
  CQualityVu quality;
  CRecoveryVu recovery;
  CTargetsVu targets;

  bool operator==(const CVuStatus&) const = default;
};
