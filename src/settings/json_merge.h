// The program's own functions over JSON values: merge, difference, equality and shape.
//
// All work on the values in place and keep no reference to them afterwards. Copies are
// full copies on the plain C allocator; strings that only reference constant text stay
// references. [any-thread]; the caller serialises access to the values it passes.
#pragma once

#include "settings/json_options.h"
#include "settings/json_report.h"
#include "settings/json_types.h"

// Applies `source` to `target`. With kJsonMergeObjects and an object target, objects
// are merged member by member at every depth (members the source does not name stay,
// a source member given as null becomes null, everything that is not an object on
// either side replaces); otherwise the target becomes a copy of the source. The result
// nests no deeper than the deeper of the two (each member is the target's, a copy of the
// source's, or their merge), so values within kMaxJsonDepth stay within it. Always ok.
CJsonReport JsonMerge(const JsonValue& source, JsonValue& target, JsonOptions options);

// When `now` differs from `reference`, sets `difference` to what changed and makes the
// reference a copy of `now`: for objects the members that are new or changed (nested
// the same way, null and empty differences dropped, null when nothing is left), for
// anything else a copy of `now`. Leaves both untouched when they are equal. The
// difference nests no deeper than `now`. The options are not used. Always ok.
CJsonReport JsonCompare(JsonValue& difference, const JsonValue& now, JsonValue& reference,
                        JsonOptions options);

// Full equality: same types (false and true differ), objects with the same members
// in any order (a repeated name matches its occurrences in their order, so every
// value equals itself), arrays element by element, strings by bytes, numbers by value (a
// double on either side compares as doubles, so a NaN equals nothing).
bool JsonEqual(const JsonValue& a, const JsonValue& b);

// Equal shape: the same types, objects with the same member names and member shapes;
// any two arrays, strings or numbers match.
bool JsonSameShape(const JsonValue& a, const JsonValue& b);

// The value of the first member named `name`, or a shared null value when the value is
// not an object or has no such member. The reference stays valid for the process.
const JsonValue& JsonMemberOrNull(const JsonValue& value, const char* name);
