/*
 * Translates between the numeric codes of three settings and status enumerations and their texts.
 * Each enumeration is a constant table of value, display text and short id, and the lookups are
 * linear scans shared by the tables. Writing to JSON uses the display text, while reading also
 * accepts the short id or a text that merely starts with one.
 */
#include "settings/enums.h"

#include <string>

#include "log/log.h"
#include "settings/json_write_steps.h"

namespace {

constexpr CEnumItem kBitrates[] = {
    {300, "300 kbit/s (V5+)", "300"}, {320, "320 kbit/s (standard)", "320"},
    {340, "340 kbit/s", "340"},       {360, "360 kbit/s", "360"},
    {384, "384 kbit/s", "384"},       {400, "400 kbit/s", "400"},
    {448, "448 kbit/s", "448"},       {512, "512 kbit/s", "512"},
    {576, "576 kbit/s", "576"},       {640, "640 kbit/s (V4+)", "640"},
    {704, "704 kbit/s (V4+)", "704"}, {768, "768 kbit/s (V4+)", "768"},
    {800, "800 kbit/s (V4+)", "800"},
};

constexpr CEnumItem kEncodingVersions[] = {
    {1, "Version 1", "V1"}, {2, "Version 2", "V2"}, {3, "Version 3", "V3"},
    {4, "Version 4", "V4"}, {5, "Version 5", "V5"},
};

constexpr CEnumItem kGeneralStatuses[] = {
    {0, "OK", "OK"},
    {1, "Off", "Off"},
    {2, "Missing library", "MissingLibrary"},
    {3, "Waiting audio", "WaitingAudio"},
    {4, "Creating", "Creating"},
};

// Folds only A to Z, so the result does not depend on the locale and other bytes must match
// exactly.
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  return true;
}

}  // namespace

// The last number is the id_length that EnumFromText uses as its prefix length: three characters
// for an id such as "320", two for "V4" below.
const CEnumTable kBitrateEnum{"qrnl_bitrates", kBitrates, std::size(kBitrates), 3};
const CEnumTable kEncodingVersionEnum{"qrnl_encoding_version", kEncodingVersions,
                                      std::size(kEncodingVersions), 2};
const CEnumTable kGeneralStatusEnum{"general_status", kGeneralStatuses, std::size(kGeneralStatuses),
                                    2};

const char* EnumText(const CEnumTable& table, std::int32_t value) {
  for (std::size_t i = 0; i < table.count; ++i)
    if (table.items[i].value == value) return table.items[i].text;
  // An unknown value gives an empty string, not null, so callers can use the result without a
  // check.
  return "";
}

// Tries the full text, then the id, then the id as a prefix, ignoring ASCII case. "v4" matches an
// id in the second pass; "320 kbps" matches neither of the first two, but its first three
// characters give 320. On failure `value` keeps what it held.
CJsonReport EnumFromText(const CEnumTable& table, std::string_view text, std::int32_t& value) {
  for (std::size_t i = 0; i < table.count; ++i) {
    if (EqualNoCase(text, table.items[i].text)) {
      value = table.items[i].value;
      return CJsonReport(true);
    }
  }
  for (std::size_t i = 0; i < table.count; ++i) {
    if (EqualNoCase(text, table.items[i].id)) {
      value = table.items[i].value;
      return CJsonReport(true);
    }
  }
  const CEnumItem* match = nullptr;
  std::size_t matches = 0;
  // A text shorter than the prefix length cannot start with an id, so it goes straight to the
  // warning.
  if (text.size() >= table.id_length) {
    for (std::size_t i = 0; i < table.count; ++i) {
      if (EqualNoCase(text.substr(0, table.id_length), table.items[i].id)) {
        match = &table.items[i];
        ++matches;
      }
    }
  }
  // The prefix must single out one entry; no match, or more than one, is refused rather than
  // guessed.
  if (matches == 1) {
    value = match->value;
    return CJsonReport(true);
  }
  LOGM(LL_WARN, "Failed to convert '", text, "' to enum ", table.name);
  return CJsonReport(false);
}

namespace {

// A number outside the table is written as an empty text and does not change the report returned.
CJsonReport SetEnumText(JsonValue& value, const CEnumTable& table, std::int32_t number) {
  jsonsteps::SetText(value, EnumText(table, number));
  return CJsonReport();
}

}  // namespace

CJsonReport WriteEncodingVersion(JsonValue& value, std::int32_t version) {
  return SetEnumText(value, kEncodingVersionEnum, version);
}

CJsonReport WriteGeneralStatus(JsonValue& value, std::int32_t status) {
  return SetEnumText(value, kGeneralStatusEnum, status);
}
