// Reading the settings from JSON: the ReadJson overloads.
//
// Reading works in place and accepts partial input: an absent or null member leaves its
// field as it was, members no reader asks for are passed over, each accepted value is
// written at once. Every member is checked for its JSON type, range or enumeration
// text; a rejected value leaves its field as it was and fails the report with a
// message and the member's path. Reading stops at the first failure unless the options
// hold kJsonSetAside, which sets each failure aside and goes on (the report stays ok
// and lists them in `ignored`). Nothing is undone on failure: restoring is the caller's
// business.
//
// Member readers take (parent, options, key, field[, scale]); record readers take
// (value, record, options). Options tested: kJsonNullParentFails, kJsonSkipBadIndex,
// kJsonSetAside.
//
// [any-thread] No lock and no state: the caller holds the settings mutex when reading
// into the live records. Enumeration texts that do not convert log a WARN line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "settings/enums.h"
#include "settings/json_options.h"
#include "settings/json_report.h"
#include "settings/json_types.h"
#include "settings/process_vars.h"
#include "settings/scales.h"

// A content rule for text values: when enabled, the whole text must match the
// ECMAScript pattern (an empty pattern matches nothing). No reader of the settings
// enables it.
struct CStringRule {
  std::string pattern;
  bool enabled = false;
};

// One JSON value (not a member) as text, cut at its first NUL character.
CJsonReport ReadJsonStringValue(const JsonValue& value, std::string& field,
                                const CStringRule& rule);

// Member readers.
CJsonReport ReadJson(const JsonValue& parent, JsonOptions options, const char* key, bool& field);
CJsonReport ReadJson(const JsonValue& parent, JsonOptions options, const char* key,
                     std::int32_t& field, const CIntScale& scale);
// The number is rounded to the scale before the range check; the rounded value is stored.
CJsonReport ReadJson(const JsonValue& parent, JsonOptions options, const char* key, double& field,
                     const CDoubleScale& scale);
CJsonReport ReadJson(const JsonValue& parent, JsonOptions options, const char* key,
                     std::string& field);
// A text of at most `max_bytes` bytes (counted up to its first NUL); a longer one is
// rejected with a message that names the limit.
CJsonReport ReadJson(const JsonValue& parent, JsonOptions options, const char* key,
                     std::string& field, std::size_t max_bytes);
// An enumeration member given as its display text, id or unique id prefix.
CJsonReport ReadJson(const JsonValue& parent, JsonOptions options, const char* key,
                     std::int32_t& field, const CEnumTable& table);

// Record readers. The settings reader reads "quality", "recovery" and "targets" (the
// list "dests" whole, resizing the list to the array first, or one element through
// "dests[n]"). A list longer than kMaxDestinations (settings/input_limits.h) keeps its
// first elements and rejects the rest as one member, the element at the limit; the
// destination texts longer than kMaxSettingTextBytes are rejected. The processing variables reader
// reads "settings" and refuses a body that holds "vu" (status is never read) with an empty message.
CJsonReport ReadJson(const JsonValue& value, CDestSettings& dest, JsonOptions options);
CJsonReport ReadJson(const JsonValue& value, CSettings& settings, JsonOptions options);
CJsonReport ReadJson(const JsonValue& value, CProcessVars& vars, JsonOptions options);
