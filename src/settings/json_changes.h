// Writing only what changed: the WriteJsonChanges overloads.
//
// Each writer compares the current values with a reference copy, writes into the
// target only the members that differ (as the writers of json_write.h would write
// them), and copies each differing current value into the reference. A caller that
// keeps one reference per client gets, on every call, what changed since its last
// call. With kJsonSelect an object target names the members wanted (null: all of that
// member); members not named are neither compared nor refreshed. Floating-point values
// are compared unrounded, and a NaN always counts as changed. Lists are compared and
// written whole; a list member addressed by index ("dests[0]") fails with
// "Indexing is not possible for checking changes". The meters take part only with
// kJsonMeters. At the top level an unchanged document leaves the target null.
//
// A failure stops the walk and is returned: members placed before it stay placed, and
// reference members compared before it keep the values copied into them, so the
// caller must treat those changes as lost to the client (for instance by sending a
// complete answer next time).
//
// [any-thread] No lock: the caller holds the lock of the current values for the whole
// call and owns the reference and the target.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "settings/json_options.h"
#include "settings/json_report.h"
#include "settings/json_types.h"
#include "settings/process_vars.h"
#include "settings/scales.h"

// Member change writers: (target, options, member name, current, reference[, scale]).
CJsonReport WriteJsonChanges(JsonValue& target, JsonOptions options, const char* name,
                             const std::string& current, std::string& reference);
CJsonReport WriteJsonChanges(JsonValue& target, JsonOptions options, const char* name, bool current,
                             bool& reference);
CJsonReport WriteJsonChanges(JsonValue& target, JsonOptions options, const char* name,
                             std::int32_t current, std::int32_t& reference);
CJsonReport WriteJsonChanges(JsonValue& target, JsonOptions options, const char* name,
                             std::int64_t current, std::int64_t& reference);
CJsonReport WriteJsonChanges(JsonValue& target, JsonOptions options, const char* name,
                             double current, double& reference, const CDoubleScale& scale);
CJsonReport WriteJsonChanges(JsonValue& target, JsonOptions options, const char* name,
                             const CPeakHold& current, CPeakHold& reference,
                             const CDoubleScale& scale);
CJsonReport WriteJsonChanges(JsonValue& target, JsonOptions options, const char* name,
                             const CSettings& current, CSettings& reference);
CJsonReport WriteJsonChanges(JsonValue& target, JsonOptions options, const char* name,
                             const CVuStatus& current, CVuStatus& reference);
CJsonReport WriteJsonChanges(JsonValue& target, JsonOptions options, const char* name,
                             const CTargetsVu& current, CTargetsVu& reference);

// The processing variables document: "settings", then "vu", into the target itself.
CJsonReport WriteJsonChanges(JsonValue& target, const CProcessVars& current,
                             CProcessVars& reference, JsonOptions options);

// [any-thread] Sets result to the text followed by "!": a text that differs from it.
void MakeDifferentText(const char* text, std::size_t length, std::string& result);
