// Writing the settings and status records as JSON: the WriteJson overloads.
//
// Member writers take (target, options, member name, field[, scale]) and write one
// member of the target object; record writers take (target, record, options) and
// write into the target itself. A null target becomes an object and gets everything;
// with kJsonSelect an object target says what to write (a member present with null is
// written in full, an object value selects its members, absent members are skipped).
// Member names are not copied: pass texts of static lifetime (literals).
//
// Every writer returns a fresh CJsonReport; the failures are a target or pattern that
// is neither null nor an object, and an indexed list element beyond the end
// ("JSON bad index n in a vector of size m"). A failing member leaves the target's
// member as it was.
//
// [any-thread] No lock and no state: the caller keeps the records from changing for
// the whole call (the settings mutex for the live records). The floating-point
// environment is left as it was found, except for inexact results of rounding.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "settings/json_options.h"
#include "settings/json_report.h"
#include "settings/json_types.h"
#include "settings/process_vars.h"
#include "settings/scales.h"

// Scalar member writers.
CJsonReport WriteJson(JsonValue& target, JsonOptions options, const char* name,
                      std::string_view field);
CJsonReport WriteJson(JsonValue& target, JsonOptions options, const char* name, const char* field);
CJsonReport WriteJson(JsonValue& target, JsonOptions options, const char* name, bool field);
CJsonReport WriteJson(JsonValue& target, JsonOptions options, const char* name, std::int32_t field);
CJsonReport WriteJson(JsonValue& target, JsonOptions options, const char* name, std::int64_t field);
// Rounded to the scale's digits; NaN and infinities written as their stand-ins.
CJsonReport WriteJson(JsonValue& target, JsonOptions options, const char* name, double field,
                      const CDoubleScale& scale);

// Settings: one destination (record writer) and the whole settings (member writer,
// normally named "settings"). The destination list "dests" is written whole, or one
// element when the "targets" pattern holds "dests[n]" and no "dests".
CJsonReport WriteJson(JsonValue& target, const CDestSettings& dest, JsonOptions options);
CJsonReport WriteJson(JsonValue& target, JsonOptions options, const char* name,
                      const CSettings& settings);

// Status: the whole status (member writer, normally named "vu"), its targets part
// ("ifaces", "dest_status"), one peak meter, one destination state (record writer).
// The meters are written only with kJsonMeters.
CJsonReport WriteJson(JsonValue& target, JsonOptions options, const char* name,
                      const CVuStatus& status);
CJsonReport WriteJson(JsonValue& target, JsonOptions options, const char* name,
                      const CTargetsVu& targets);
CJsonReport WriteJson(JsonValue& target, JsonOptions options, const char* name,
                      const CPeakHold& meter, const CDoubleScale& scale);
CJsonReport WriteJson(JsonValue& target, const CDestStatus& state, JsonOptions options);

// The processing variables document {"settings": ..., "vu": ...} (record writer).
CJsonReport WriteJson(JsonValue& target, const CProcessVars& vars, JsonOptions options);
