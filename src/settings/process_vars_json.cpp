// The processing variables document {"settings": ..., "vu": ...}: writing and reading.
#include "settings/json_read.h"
#include "settings/json_read_steps.h"
#include "settings/json_write.h"

CJsonReport WriteJson(JsonValue& target, const CProcessVars& vars, JsonOptions options) {
  return jsonsteps::WriteRecord(target, options, [&](JsonValue& object, JsonOptions o) {
    CJsonReport report = WriteJson(object, o, "settings", vars.settings);
    if (report.ok) report = WriteJson(object, o, "vu", vars.vu);
    return report;
  });
}

CJsonReport ReadJson(const JsonValue& value, CProcessVars& vars, JsonOptions options) {
  return jsonsteps::ReadRecord(value, [&](const JsonValue& object) {
    CJsonReport report = jsonsteps::ReadMember(
        object, options, "settings",
        [&](const JsonValue& settings) { return ReadJson(settings, vars.settings, options); });
    // The status is published, never set: a body that carries it is refused.
    if (report.ok && jsonsteps::FindMember(object, "vu") != object.MemberEnd())
      return CJsonReport(false);
    return report;
  });
}
