// Writing the settings records: one destination and the whole settings object.
#include "settings/enums.h"
#include "settings/json_write.h"
#include "settings/json_write_steps.h"

using jsonsteps::WriteListMember;
using jsonsteps::WriteRecord;
using jsonsteps::WriteRecordMember;
using jsonsteps::WriteScalarMember;

CJsonReport WriteJson(JsonValue& target, const CDestSettings& dest, JsonOptions options) {
  // The members must be written with `o`, not with the captured `options`: for a null target
  // WriteRecord drops kJsonSelect from the copy it passes on, and with the flag still set the new,
  // empty object would get no members. In a new object the order of these calls is the order of
  // the JSON text.
  return WriteRecord(target, options, [&](JsonValue& object, JsonOptions o) {
    CJsonReport report = WriteJson(object, o, "on", dest.on);
    if (report.ok) report = WriteJson(object, o, "host", std::string_view(dest.host));
    if (report.ok) report = WriteJson(object, o, "port", dest.port);
    if (report.ok) report = WriteJson(object, o, "qos", dest.qos);
    if (report.ok) report = WriteJson(object, o, "iface", std::string_view(dest.iface));
    if (report.ok) report = WriteJson(object, o, "ttl", dest.ttl);
    if (report.ok) report = WriteJson(object, o, "descr", std::string_view(dest.descr));
    return report;
  });
}

namespace {

CJsonReport WriteQuality(JsonValue& object, JsonOptions options, const CQualitySettings& quality) {
  CJsonReport report = WriteScalarMember(object, options, "bitrate", [&](JsonValue& value) {
    // The bitrate goes out as text from the enum table, not as a number.
    jsonsteps::SetText(value, EnumText(kBitrateEnum, quality.bitrate));
  });
  if (report.ok)
    report = WriteScalarMember(object, options, "version", [&](JsonValue& value) {
      WriteEncodingVersion(value, quality.version);
    });
  if (report.ok) report = WriteJson(object, options, "rtp", quality.rtp);
  return report;
}

// The integers are written as they stand, without a range check. The two intervals pass through
// their scales and are rounded to one decimal, so 0.54 is written as 0.5.
CJsonReport WriteRecovery(JsonValue& object, JsonOptions options,
                          const CRecoverySettings& recovery) {
  CJsonReport report = WriteJson(object, options, "redundancy_delay", recovery.redundancy_delay);
  if (report.ok)
    report = WriteJson(object, options, "redundancy_overhead", recovery.redundancy_overhead);
  if (report.ok)
    report = WriteJson(object, options, "keyframe_interval", recovery.keyframe_interval,
                       kKeyframeIntervalScale);
  if (report.ok)
    report = WriteJson(object, options, "partial_keyframe_interval",
                       recovery.partial_keyframe_interval, kPartialKeyframeIntervalScale);
  if (report.ok) report = WriteJson(object, options, "limit_extra_rate", recovery.limit_extra_rate);
  return report;
}

}  // namespace

// Each level hands its own options to the next, so selection can end at any depth. With
// kJsonSelect, {"settings": {"quality": {"rtp": null}}} gets only the value of rtp: bitrate,
// version, "recovery" and "targets" are absent from the pattern and skipped. With {"settings":
// {"quality": null}} all of "quality" is written.
CJsonReport WriteJson(JsonValue& target, JsonOptions options, const char* name,
                      const CSettings& settings) {
  return WriteRecordMember(target, options, name, [&](JsonValue& object, JsonOptions o) {
    CJsonReport report =
        WriteRecordMember(object, o, "quality", [&](JsonValue& quality, JsonOptions qo) {
          return WriteQuality(quality, qo, settings.quality);
        });
    if (report.ok)
      report = WriteRecordMember(object, o, "recovery", [&](JsonValue& recovery, JsonOptions ro) {
        return WriteRecovery(recovery, ro, settings.recovery);
      });
    if (report.ok)
      report = WriteRecordMember(object, o, "targets", [&](JsonValue& targets, JsonOptions to) {
        // In selection mode the member's value is the pattern for each element: "dests": {"port":
        // null} gives an array of objects holding just the port, and "dests[1]": {"host": null}
        // gives the host of the second destination alone.
        return WriteListMember(targets, to, "dests", settings.targets.dests,
                               [](JsonValue& element, const CDestSettings& dest, JsonOptions eo) {
                                 return WriteJson(element, dest, eo);
                               });
      });
    return report;
  });
}
