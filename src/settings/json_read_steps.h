// The member-reader and record-reader steps shared by the readers. Internal to
// src/settings; callers use json_read.h. [any-thread], no state.
#pragma once

#include "settings/json_options.h"
#include "settings/json_report.h"
#include "settings/json_text.h"
#include "settings/json_types.h"
#include "settings/json_write_steps.h"

namespace jsonsteps {

// The member-reader steps: a null parent reads nothing (or fails with an empty message
// under kJsonNullParentFails), a non-object parent fails, an absent or null member
// reads nothing; otherwise `read(value)` reads it and the report gets the key, and
// under kJsonSetAside a failure is set aside.
template <class Read>
CJsonReport ReadMember(const JsonValue& parent, JsonOptions options, const char* key, Read&& read) {
  if (parent.IsNull()) return CJsonReport(!(options & kJsonNullParentFails));
  if (!parent.IsObject()) return NotAnObject(parent);
  JsonConstMemberIterator it = FindMember(parent, key);
  if (it == parent.MemberEnd() || it->value.IsNull()) return CJsonReport();
  CJsonReport report = read(it->value);
  report.AddPath(key);
  if (!report.ok && (options & kJsonSetAside)) report.IgnoreFailure();
  return report;
}

// The record-reader steps: null reads nothing, a non-object fails, otherwise
// `read(object)` reads the members and returns the first failure.
template <class Read>
CJsonReport ReadRecord(const JsonValue& value, Read&& read) {
  if (value.IsNull()) return CJsonReport();
  if (!value.IsObject())
    return CJsonReport::Failure(" JSON is not an object but ", JsonToText(value));
  return read(value);
}

}  // namespace jsonsteps
