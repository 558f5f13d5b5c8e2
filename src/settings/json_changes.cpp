/*
 * Compares settings and status values with a reference copy, field by field, and builds a JSON
 * object from what differs. The public overloads lead from whole documents through ChangeRecord,
 * which handles a nested object, down to ChangeScalar and ChangeList, where comparison, JSON
 * output and refresh of the reference happen together. Outside lists a record is not compared as
 * such: it appears because something inside it changed. The CJsonReport travels back up, and a
 * later step runs only while it is ok, so the order of the steps decides what is already placed
 * when one fails.
 */
#include "settings/json_changes.h"

#include <vector>

#include "settings/enums.h"
#include "settings/indexed_member.h"
#include "settings/json_number.h"
#include "settings/json_write.h"
#include "settings/json_write_steps.h"

using jsonsteps::EmptyMember;
using jsonsteps::FindMember;
using jsonsteps::PrepareTarget;
using jsonsteps::SetText;
using jsonsteps::StoreMember;
using jsonsteps::WriteRecord;

namespace {

// Null and {} are the two forms of a selection that says nothing beyond the member's name.
// ChangeScalar removes such a member when its value is unchanged; anything else, such as 5 or a
// filled object, counts as a pattern and stays.
bool IsNullOrEmptyObject(const JsonValue& value) {
  return value.IsNull() || (value.IsObject() && value.ObjectEmpty());
}

// A scalar member. When the values differ the reference takes the current one and
// `set` writes the JSON form; otherwise an unchanged member keeps its pattern, and one
// without a pattern is removed.
template <class T, class Set>
CJsonReport ChangeScalar(JsonValue& target, JsonOptions options, const char* name, const T& current,
                         T& reference, Set&& set) {
  CJsonReport report;
  // A false result ends the call with the report as PrepareTarget left it, before the reference
  // has been touched.
  if (!PrepareTarget(target, options, report)) return report;
  JsonMemberIterator it = FindMember(target, name);
  const bool present = it != target.MemberEnd();
  const bool selecting = options & kJsonSelect;
  // The reference keeps its old value here, so the change is not lost: with reference 1 and
  // current 2, the first later call that names the member still reports 2.
  if (selecting && !present) return report;
  if (current == reference) {
    // Without kJsonSelect a leftover member of this name would read as a change, so it goes
    // whatever it holds.
    if (present && (!selecting || IsNullOrEmptyObject(it->value))) target.RemoveMember(it);
    return report;
  }
  // From here on the same current value compares equal, so the next call reports nothing. NaN is
  // the exception, because it never equals itself.
  reference = current;
  if (present) {
    set(it->value);
  } else {
    JsonValue value;
    set(value);
    // The iterator is still the MemberEnd() of the lookup: the new value was built apart from the
    // target, so nothing has moved the members since.
    StoreMember(target, it, name, value, false);
  }
  return report;
}

// A record has no comparison of its own. The fill callback compares the members, and
// EmptyMember::Remove keeps a record in which nothing changed from staying behind as an empty
// object.
template <class Fill>
CJsonReport ChangeRecord(JsonValue& target, JsonOptions options, const char* name, Fill&& fill) {
  return jsonsteps::WriteRecordMember(target, options, name, fill, EmptyMember::Remove);
}

// A list member, compared and written whole.
template <class T, class WriteElement>
CJsonReport ChangeList(JsonValue& object, JsonOptions options, const char* name,
                       const std::vector<T>& current, std::vector<T>& reference,
                       WriteElement&& write) {
  // Unlike ChangeScalar, this function does not call PrepareTarget, so it must be given a value
  // that is already an object; its callers pass the one their ChangeRecord callback received. An
  // exact "dests" wins over "dests[0]", so when both are present the indexed name is not looked at
  // and causes no failure.
  auto [it, index] = FindIndexedMember(object, name);
  const bool present = it != object.MemberEnd();
  const bool selecting = options & kJsonSelect;
  if (selecting && !present) return CJsonReport();
  // Only "name" and "name[-1]" address the whole list; any other element number names
  // a single element, which a whole-list comparison cannot serve.
  if (present && index != -1)
    return CJsonReport::Failure("Indexing is not possible for checking changes");
  JsonValue value;
  // For an unchanged list, StoreMember below receives this copy of the pattern when selecting, and
  // a null value otherwise.
  if (selecting) jsonsteps::DeepCopy(value, it->value);
  if (current != reference) {
    // The finished array outlives this local allocator, so the code depends on JsonAllocator not
    // releasing the memory it handed out when it is destroyed.
    JsonAllocator allocator;
    // This discards the copied pattern, so a changed list is written with all its elements
    // whatever the pattern held. One altered entry out of 64, or two entries that swapped places,
    // is enough to get here.
    value.SetArray();
    value.Reserve(static_cast<rapidjson::SizeType>(current.size()), allocator);
    for (const T& item : current) {
      JsonValue element;
      write(element, item, options);
      value.PushBack(element, allocator);
    }
    reference = current;
  }
  StoreMember(object, it, name, value, true);
  return CJsonReport();
}

// Enumeration fields are plain 32-bit ints, so handing one straight to WriteJsonChanges would pick
// the int32 overload and write a number. This compares the ints but writes the display text: a
// version that goes from 2 to 3 is written as "Version 3". An int outside the table is written as
// "".
CJsonReport ChangeEnum(JsonValue& target, JsonOptions options, const char* name,
                       const CEnumTable& table, std::int32_t current, std::int32_t& reference) {
  return ChangeScalar(target, options, name, current, reference,
                      [&](JsonValue& value) { SetText(value, EnumText(table, current)); });
}

CJsonReport ChangeQuality(JsonValue& object, JsonOptions o, const CQualitySettings& cur,
                          CQualitySettings& ref) {
  CJsonReport report = ChangeEnum(object, o, "bitrate", kBitrateEnum, cur.bitrate, ref.bitrate);
  if (report.ok)
    report = ChangeEnum(object, o, "version", kEncodingVersionEnum, cur.version, ref.version);
  if (report.ok) report = WriteJsonChanges(object, o, "rtp", cur.rtp, ref.rtp);
  return report;
}

CJsonReport ChangeRecovery(JsonValue& object, JsonOptions o, const CRecoverySettings& cur,
                           CRecoverySettings& ref) {
  CJsonReport report =
      WriteJsonChanges(object, o, "redundancy_delay", cur.redundancy_delay, ref.redundancy_delay);
  if (report.ok)
    report = WriteJsonChanges(object, o, "redundancy_overhead", cur.redundancy_overhead,
                              ref.redundancy_overhead);
  // The scale argument picks the overload for doubles. The calls without a scale are told apart by
  // the type of the reference field.
  if (report.ok)
    report = WriteJsonChanges(object, o, "keyframe_interval", cur.keyframe_interval,
                              ref.keyframe_interval, kKeyframeIntervalScale);
  if (report.ok)
    report = WriteJsonChanges(object, o, "partial_keyframe_interval", cur.partial_keyframe_interval,
                              ref.partial_keyframe_interval, kPartialKeyframeIntervalScale);
  if (report.ok)
    report =
        WriteJsonChanges(object, o, "limit_extra_rate", cur.limit_extra_rate, ref.limit_extra_rate);
  return report;
}

CJsonReport ChangeQualityVu(JsonValue& object, JsonOptions o, const CQualityVu& cur,
                            CQualityVu& ref) {
  CJsonReport report = WriteJsonChanges(object, o, "active", cur.active, ref.active);
  if (report.ok)
    report = WriteJsonChanges(object, o, "support_rtp", cur.support_rtp, ref.support_rtp);
  if (report.ok)
    report = WriteJsonChanges(object, o, "support_partial_keyframe", cur.support_partial_keyframe,
                              ref.support_partial_keyframe);
  if (report.ok)
    report = ChangeEnum(object, o, "status", kGeneralStatusEnum, cur.status, ref.status);
  if (report.ok)
    report = WriteJsonChanges(object, o, "lib_version", cur.lib_version, ref.lib_version);
  if (report.ok) report = WriteJsonChanges(object, o, "error", cur.error, ref.error);
  // Leaving here also leaves the meter references as they were, so the next call with kJsonMeters
  // compares against the values of the last call that had it. An earlier failure is returned by
  // this line as well.
  if (!(o & kJsonMeters)) return report;
  if (report.ok) report = WriteJsonChanges(object, o, "in", cur.in, ref.in, kInMeterScale);
  if (report.ok)
    report = WriteJsonChanges(object, o, "peak_level", cur.peak_level, ref.peak_level,
                              kPeakLevelMeterScale);
  if (report.ok)
    report = WriteJsonChanges(object, o, "pilot_level", cur.pilot_level, ref.pilot_level,
                              kPilotLevelMeterScale);
  if (report.ok)
    report =
        WriteJsonChanges(object, o, "rds_level", cur.rds_level, ref.rds_level, kRdsLevelMeterScale);
  return report;
}

}  // namespace

// In these overloads the reference is a non-const reference, which binds only to a field of
// exactly that type. The declared type of the field therefore chooses the overload and with it the
// JSON form; changing a field's type changes what clients receive.
CJsonReport WriteJsonChanges(JsonValue& target, JsonOptions options, const char* name,
                             const std::string& current, std::string& reference) {
  return ChangeScalar(target, options, name, current, reference,
                      [&](JsonValue& value) { SetText(value, current); });
}

CJsonReport WriteJsonChanges(JsonValue& target, JsonOptions options, const char* name, bool current,
                             bool& reference) {
  return ChangeScalar(target, options, name, current, reference,
                      [&](JsonValue& value) { value.SetBool(current); });
}

CJsonReport WriteJsonChanges(JsonValue& target, JsonOptions options, const char* name,
                             std::int32_t current, std::int32_t& reference) {
  return ChangeScalar(target, options, name, current, reference,
                      [&](JsonValue& value) { value.SetInt(current); });
}

CJsonReport WriteJsonChanges(JsonValue& target, JsonOptions options, const char* name,
                             std::int64_t current, std::int64_t& reference) {
  return ChangeScalar(target, options, name, current, reference,
                      [&](JsonValue& value) { value.SetInt64(current); });
}

CJsonReport WriteJsonChanges(JsonValue& target, JsonOptions options, const char* name,
                             double current, double& reference, const CDoubleScale& scale) {
  return ChangeScalar(target, options, name, current, reference, [&](JsonValue& value) {
    // The scale affects only the written number, not the comparison, so a change too small to show
    // at that scale still produces a member.
    value.SetDouble(JsonNumberForWrite(current, scale));
  });
}

// The two parts are compared separately, so when only "hold" has moved the record contains "hold"
// alone. Both parts share one scale.
CJsonReport WriteJsonChanges(JsonValue& target, JsonOptions options, const char* name,
                             const CPeakHold& current, CPeakHold& reference,
                             const CDoubleScale& scale) {
  return ChangeRecord(target, options, name, [&](JsonValue& object, JsonOptions o) {
    CJsonReport report = WriteJsonChanges(object, o, "hold", current.hold, reference.hold, scale);
    if (report.ok) report = WriteJsonChanges(object, o, "pk", current.pk, reference.pk, scale);
    return report;
  });
}

CJsonReport WriteJsonChanges(JsonValue& target, JsonOptions options, const char* name,
                             const CSettings& current, CSettings& reference) {
  // Each nested callback works with the options passed to it, not with those of the level above,
  // so whatever WriteRecordMember hands down governs the members below.
  return ChangeRecord(target, options, name, [&](JsonValue& object, JsonOptions o) {
    CJsonReport report =
        ChangeRecord(object, o, "quality", [&](JsonValue& quality, JsonOptions qo) {
          return ChangeQuality(quality, qo, current.quality, reference.quality);
        });
    if (report.ok)
      report = ChangeRecord(object, o, "recovery", [&](JsonValue& recovery, JsonOptions ro) {
        return ChangeRecovery(recovery, ro, current.recovery, reference.recovery);
      });
    if (report.ok)
      report = ChangeRecord(object, o, "targets", [&](JsonValue& targets, JsonOptions to) {
        // The destinations are the one part of the settings without member-level differences: a
        // new text in one destination sends every destination again.
        return ChangeList(targets, to, "dests", current.targets.dests, reference.targets.dests,
                          [](JsonValue& element, const CDestSettings& dest, JsonOptions eo) {
                            WriteJson(element, dest, eo);
                          });
      });
    return report;
  });
}

CJsonReport WriteJsonChanges(JsonValue& target, JsonOptions options, const char* name,
                             const CTargetsVu& current, CTargetsVu& reference) {
  // The two lists have separate references, so a changed destination state does not send the
  // interface names again.
  return ChangeRecord(target, options, name, [&](JsonValue& object, JsonOptions o) {
    CJsonReport report = ChangeList(
        object, o, "ifaces", current.ifaces, reference.ifaces,
        [](JsonValue& element, const std::string& iface, JsonOptions) { SetText(element, iface); });
    if (report.ok)
      report = ChangeList(object, o, "dest_status", current.dest_status, reference.dest_status,
                          [](JsonValue& element, const CDestStatus& state, JsonOptions eo) {
                            WriteJson(element, state, eo);
                          });
    return report;
  });
}

CJsonReport WriteJsonChanges(JsonValue& target, JsonOptions options, const char* name,
                             const CVuStatus& current, CVuStatus& reference) {
  return ChangeRecord(target, options, name, [&](JsonValue& vu, JsonOptions vo) {
    // The "settings" level exists only in the JSON; the struct holds quality, recovery and targets
    // directly. It makes a status path mirror its setting, as in "vu", "settings", "quality"
    // beside "settings", "quality".
    return ChangeRecord(vu, vo, "settings", [&](JsonValue& object, JsonOptions o) {
      CJsonReport report =
          ChangeRecord(object, o, "quality", [&](JsonValue& quality, JsonOptions qo) {
            return ChangeQualityVu(quality, qo, current.quality, reference.quality);
          });
      if (report.ok)
        report = ChangeRecord(object, o, "recovery", [&](JsonValue& recovery, JsonOptions ro) {
          return WriteJsonChanges(recovery, ro, "limit_rate_vu", current.recovery.limit_rate_vu,
                                  reference.recovery.limit_rate_vu);
        });
      if (report.ok)
        report = WriteJsonChanges(object, o, "targets", current.targets, reference.targets);
      return report;
    });
  });
}

CJsonReport WriteJsonChanges(JsonValue& target, const CProcessVars& current,
                             CProcessVars& reference, JsonOptions options) {
  // WriteRecord fills the target itself, so there is no member name at this level. A failure in
  // "settings" means "vu" is neither written nor refreshed in the reference.
  return WriteRecord(target, options, [&](JsonValue& object, JsonOptions o) {
    CJsonReport report =
        WriteJsonChanges(object, o, "settings", current.settings, reference.settings);
    if (report.ok) report = WriteJsonChanges(object, o, "vu", current.vu, reference.vu);
    return report;
  });
}

// The result is one byte longer than the input and so cannot equal it; an empty text gives "!".
// The explicit length keeps any NUL bytes inside the text. Stored as a reference, such a text
// makes the next comparison report a change.
void MakeDifferentText(const char* text, std::size_t length, std::string& result) {
  result.assign(text, length);
  result += '!';
}
