// The enumerations of the settings and status records, with their display and id texts.
//
// The records store an enumeration value as its int; JSON carries the display text.
// Reading accepts the display text, the id, or a text that begins with exactly one id,
// all without regard to ASCII case. All functions are [any-thread].
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "settings/json_report.h"
#include "settings/json_types.h"

// Field `bitrate` of CQualitySettings, in kbit/s.
enum class qrnl_bitrates : std::int32_t {
  b300 = 300,
  b320 = 320,
  b340 = 340,
  b360 = 360,
  b384 = 384,
  b400 = 400,
  b448 = 448,
  b512 = 512,
  b576 = 576,
  b640 = 640,
  b704 = 704,
  b768 = 768,
  b800 = 800,
};

// Field `version` of CQualitySettings.
enum class qrnl_encoding_version : std::int32_t { V1 = 1, V2, V3, V4, V5 };

// Field `status` of CQualityVu.
enum class general_status : std::int32_t { OK = 0, Off, MissingLibrary, WaitingAudio, Creating };

struct CEnumItem {
  std::int32_t value;
  const char* text;  // display text, written to JSON
  const char* id;    // id text, used by the XML and accepted when reading
};

struct CEnumTable {
  const char* name;  // as in the conversion failure log line
  const CEnumItem* items;
  std::size_t count;
  std::size_t id_length;  // length of every id, for the prefix rule
};

extern const CEnumTable kBitrateEnum;
extern const CEnumTable kEncodingVersionEnum;
extern const CEnumTable kGeneralStatusEnum;

// The display text of a value; "" for a value not in the table. Static text.
const char* EnumText(const CEnumTable& table, std::int32_t value);

// Converts a text to a value: display text, then id, then the unique id prefix, all
// ASCII case-insensitive. On failure logs the WARN line
// "Failed to convert '<text>' to enum <name>" and returns a failed report with an
// empty message; `value` is changed only on success.
CJsonReport EnumFromText(const CEnumTable& table, std::string_view text, std::int32_t& value);

// Sets the value to the string "Version 1".."Version 5", "" for other ints. Never fails.
CJsonReport WriteEncodingVersion(JsonValue& value, std::int32_t version);
// Sets the value to the string "OK", "Off", "Missing library", "Waiting audio",
// "Creating", "" for other ints. Never fails.
CJsonReport WriteGeneralStatus(JsonValue& value, std::int32_t status);
