// Writing the status records.
#include "settings/enums.h"
#include "settings/json_write.h"
#include "settings/json_write_steps.h"

using jsonsteps::WriteListMember;
using jsonsteps::WriteRecord;
using jsonsteps::WriteRecordMember;
using jsonsteps::WriteScalarMember;

// Both values go through the one scale the caller passes, so hold and pk stay comparable in the
// output. The first failing write ends the record, since pk is written only while the report is
// ok.
CJsonReport WriteJson(JsonValue& target, JsonOptions options, const char* name,
                      const CPeakHold& meter, const CDoubleScale& scale) {
  return WriteRecordMember(target, options, name, [&](JsonValue& object, JsonOptions o) {
    CJsonReport report = WriteJson(object, o, "hold", meter.hold, scale);
    if (report.ok) report = WriteJson(object, o, "pk", meter.pk, scale);
    return report;
  });
}

// Takes the value itself rather than a parent and a name, because the dest_status list below hands
// it one array element at a time.
CJsonReport WriteJson(JsonValue& target, const CDestStatus& state, JsonOptions options) {
  return WriteRecord(target, options, [&](JsonValue& object, JsonOptions o) {
    CJsonReport report = WriteJson(object, o, "error", state.error);
    if (report.ok)
      report = WriteJson(object, o, "error_string", std::string_view(state.error_string));
    return report;
  });
}

CJsonReport WriteJson(JsonValue& target, JsonOptions options, const char* name,
                      const CTargetsVu& targets) {
  return WriteRecordMember(target, options, name, [&](JsonValue& object, JsonOptions o) {
    // An interface is written as a bare string, so its element writer ignores the options and
    // returns a fresh report, which counts as success.
    CJsonReport report =
        WriteListMember(object, o, "ifaces", targets.ifaces,
                        [](JsonValue& element, const std::string& iface, JsonOptions) {
                          jsonsteps::SetText(element, iface);
                          return CJsonReport();
                        });
    if (report.ok)
      report = WriteListMember(object, o, "dest_status", targets.dest_status,
                               [](JsonValue& element, const CDestStatus& state, JsonOptions eo) {
                                 return WriteJson(element, state, eo);
                               });
    return report;
  });
}

namespace {

// Fills an object the caller has already opened, so it adds no level of its own. The members up to
// error do not depend on kJsonMeters; the four level members after it do.
CJsonReport WriteQualityVu(JsonValue& object, JsonOptions options, const CQualityVu& quality) {
  CJsonReport report = WriteJson(object, options, "active", quality.active);
  if (report.ok) report = WriteJson(object, options, "support_rtp", quality.support_rtp);
  if (report.ok)
    report =
        WriteJson(object, options, "support_partial_keyframe", quality.support_partial_keyframe);
  if (report.ok)
    report = WriteScalarMember(object, options, "status", [&](JsonValue& value) {
      WriteGeneralStatus(value, quality.status);
    });
  if (report.ok)
    report = WriteJson(object, options, "lib_version", std::string_view(quality.lib_version));
  if (report.ok) report = WriteJson(object, options, "error", quality.error);
  // No test of the report is needed here: a failure from the members above is returned unchanged,
  // and with kJsonMeters set the ok tests below pass it through in the same way.
  if (!(options & kJsonMeters)) return report;
  if (report.ok) report = WriteJson(object, options, "in", quality.in, kInMeterScale);
  if (report.ok)
    report = WriteJson(object, options, "peak_level", quality.peak_level, kPeakLevelMeterScale);
  if (report.ok)
    report = WriteJson(object, options, "pilot_level", quality.pilot_level, kPilotLevelMeterScale);
  if (report.ok)
    report = WriteJson(object, options, "rds_level", quality.rds_level, kRdsLevelMeterScale);
  return report;
}

}  // namespace

// The members sit two levels down: with name "vu" the result is {"vu": {"settings": {"quality":
// ..., "recovery": {"limit_rate_vu": ...}, "targets": ...}}}. Each level uses the options handed
// to its own callback, not those of the outer call.
CJsonReport WriteJson(JsonValue& target, JsonOptions options, const char* name,
                      const CVuStatus& status) {
  return WriteRecordMember(target, options, name, [&](JsonValue& vu, JsonOptions vo) {
    return WriteRecordMember(vu, vo, "settings", [&](JsonValue& object, JsonOptions o) {
      CJsonReport report =
          WriteRecordMember(object, o, "quality", [&](JsonValue& quality, JsonOptions qo) {
            return WriteQualityVu(quality, qo, status.quality);
          });
      if (report.ok)
        report = WriteRecordMember(object, o, "recovery", [&](JsonValue& recovery, JsonOptions ro) {
          return WriteJson(recovery, ro, "limit_rate_vu", status.recovery.limit_rate_vu);
        });
      if (report.ok) report = WriteJson(object, o, "targets", status.targets);
      return report;
    });
  });
}
