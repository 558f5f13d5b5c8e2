// The member-writer, record-writer and list steps that every writer of the settings
// and status shares. Internal to src/settings; callers use json_write.h. All are
// [any-thread] and keep no state; values are built on the plain C allocator and owned
// by the JSON values they are stored in.
//
// Member writer: a null target becomes an empty object and the member is written in
// full; in selection mode an absent member is skipped and a present non-null value is
// the pattern the new value starts from. A failure leaves the target's member as it
// was. A member whose value served as a pattern is removed when the new value ends
// null or an empty object (the last member moves into its place).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "settings/indexed_member.h"
#include "settings/json_options.h"
#include "settings/json_report.h"
#include "settings/json_types.h"

namespace jsonsteps {

// "Invalid JSON syntax: waiting for an object but has " + JsonToText(value).
CJsonReport NotAnObject(const JsonValue& value);
// The first member whose name equals `name` exactly, or MemberEnd().
JsonMemberIterator FindMember(JsonValue& object, const char* name);
JsonConstMemberIterator FindMember(const JsonValue& object, const char* name);
// A full copy of `from` in `to`; strings that reference constant text stay references.
void DeepCopy(JsonValue& to, const JsonValue& from);
// Sets the value to a string that holds a copy of every byte of `text`, NULs included.
void SetText(JsonValue& value, std::string_view text);
// Stores `value` (moved) as the member at `it`, or appends it under `name` (a constant
// text, not copied) when `it` is the end. When `removable` and the value is null or an
// empty object, a present member is removed instead and an absent one stays absent.
void StoreMember(JsonValue& target, JsonMemberIterator it, const char* name, JsonValue& value,
                 bool removable);

// Prepares a member writer's target: a null target becomes an object and selection
// mode is dropped. False (with the failure in `report`) for any other non-object.
bool PrepareTarget(JsonValue& target, JsonOptions& options, CJsonReport& report);

// The opening steps of a member writer that builds its new value aside: prepares the
// target and looks the member up. False when the writer is done: failed (`report`
// says why) or, in selection mode, the member is absent. Otherwise `it` is the member
// (or the end), `selecting` whether selection mode holds, and `value` the new value's
// start: a copy of the member's value (its pattern) in selection mode, else null.
bool OpenMember(JsonValue& target, JsonOptions& options, const char* name, CJsonReport& report,
                JsonMemberIterator& it, bool& selecting, JsonValue& value);

// A scalar member: `set(value)` writes the field into a value, whatever it held.
template <class Set>
CJsonReport WriteScalarMember(JsonValue& target, JsonOptions options, const char* name, Set&& set) {
  CJsonReport report;
  if (!PrepareTarget(target, options, report)) return report;
  JsonMemberIterator it = FindMember(target, name);
  if (it != target.MemberEnd()) {
    set(it->value);
  } else if (!(options & kJsonSelect)) {
    JsonValue value;
    set(value);
    StoreMember(target, it, name, value, false);
  }
  return report;
}

// The record-writer steps on a value: `fill(object, options)` writes the members and
// returns the first failure.
template <class Fill>
CJsonReport WriteRecord(JsonValue& target, JsonOptions options, Fill&& fill) {
  CJsonReport report;
  if (!PrepareTarget(target, options, report)) return report;
  report = fill(target, options);
  if (report.ok && target.ObjectEmpty()) target.SetNull();
  return report;
}

// What becomes of a present member whose new value ends null or an empty object: the
// writers remove it only when it served as a pattern, the change writers always.
enum class EmptyMember { RemoveIfPattern, Remove };

// A record-valued member: the record-writer steps on the member's new value.
template <class Fill>
CJsonReport WriteRecordMember(JsonValue& target, JsonOptions options, const char* name, Fill&& fill,
                              EmptyMember empty = EmptyMember::RemoveIfPattern) {
  CJsonReport report;
  JsonMemberIterator it;
  bool selecting;
  JsonValue value;
  if (!OpenMember(target, options, name, report, it, selecting, value)) return report;
  report = WriteRecord(value, options, fill);
  if (!report.ok) {
    report.AddPath(name);
    return report;
  }
  const bool present = it != target.MemberEnd();
  StoreMember(target, it, name, value, empty == EmptyMember::Remove || (selecting && present));
  return CJsonReport();
}

// A list member: "name" (or "name[-1]", or none) gets the whole list as an array,
// "name[n]" gets element n alone. `write(element, item, options)` writes one element
// into a value that starts as the pattern or null.
template <class T, class WriteElement>
CJsonReport WriteListMember(JsonValue& target, JsonOptions options, const char* name,
                            const std::vector<T>& list, WriteElement&& write) {
  CJsonReport report;
  if (!PrepareTarget(target, options, report)) return report;
  auto [it, index] = FindIndexedMember(target, name);
  const bool selecting = options & kJsonSelect;
  const bool present = it != target.MemberEnd();
  if (selecting && !present) return report;
  const JsonValue* pattern = selecting && !it->value.IsNull() ? &it->value : nullptr;
  JsonAllocator allocator;
  JsonValue value;
  auto write_element = [&](JsonValue& element, std::size_t i) {
    if (pattern) DeepCopy(element, *pattern);
    CJsonReport element_report = write(element, list[i], options);
    element_report.AddIndex(i);
    report.Merge(std::move(element_report));
    if (!report.ok && (options & kJsonSetAside)) report.IgnoreFailure();
  };
  if (index < 0) {
    value.SetArray();
    value.Reserve(static_cast<rapidjson::SizeType>(list.size()), allocator);
    for (std::size_t i = 0; i < list.size() && report.ok; ++i) {
      JsonValue element;
      write_element(element, i);
      if (report.ok) value.PushBack(element, allocator);
    }
  } else if (static_cast<std::uint64_t>(index) < list.size()) {
    write_element(value, static_cast<std::size_t>(index));
  } else {
    report = CJsonReport::Failure("JSON bad index ", index, " in a vector of size ", list.size());
  }
  if (!report.ok) {
    report.AddPath(name);
    return report;
  }
  StoreMember(target, it, name, value, selecting && present);
  return CJsonReport();
}

}  // namespace jsonsteps
