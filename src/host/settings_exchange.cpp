// The settings-and-status exchange of the processing host object: what the JSON
// commands read and write, under the settings mutex.
#include <mutex>

#include "host/cloud_processing.h"
#include "host/different_reference.h"
#include "host/reference_read.h"
#include "log/log.h"
#include "platform/steady_clock.h"
#include "settings/json_changes.h"
#include "settings/json_read.h"
#include "settings/json_write.h"
#include "settings/json_write_steps.h"

void CCloudProcessing::RefreshStatus() {
  const std::int64_t now = SteadyClockNs();
  if (now - last_status_refresh_.load(std::memory_order_relaxed) <= kStatusRefreshIntervalNs)
    return;
  last_status_refresh_.store(now, std::memory_order_relaxed);
  std::lock_guard<std::mutex> lock(settings_mutex_);
  GetStage()->RefreshStatus();
}

CJsonReport CCloudProcessing::GetJSON(JsonValue& value, JsonAllocator&, JsonOptions options) {
  if (!(options & kJsonNoRefresh)) RefreshStatus();
  CJsonReport report;
  {
    std::lock_guard<std::mutex> lock(settings_mutex_);
    report = WriteJson(value, vars_, options);
  }
  if (!report.ok) LOGM(LL_ERROR, "GetJSON:", report.GetText());
  return report;
}

CJsonReport CCloudProcessing::DiffToJSON(CProcessVars& last_sent, JsonValue& value,
                                         JsonOptions options, bool full_dump) {
  RefreshStatus();
  std::lock_guard<std::mutex> lock(settings_mutex_);
  CJsonReport report;
  if (!full_dump) {
    report = WriteJsonChanges(value, vars_, last_sent, options);
  } else {
    // The change writer brings the record up to date against a reference that
    // differs everywhere; its output only serves that. The answer itself is the full
    // document, whatever the client was sent before.
    JsonValue scratch;
    {
      JsonAllocator allocator;
      scratch.CopyFrom(value, allocator);
    }
    MakeMaximallyDifferent(vars_, last_sent);
    report = WriteJsonChanges(scratch, vars_, last_sent, options);
    if (report.ok) report = WriteJson(value, vars_, options);
  }
  if (!report.ok) LOGM(LL_ERROR, "DiffToJSON:", report.GetText());
  return report;
}

CJsonReport CCloudProcessing::SetJSON(const JsonValue& value, JsonOptions options,
                                      CProcessVars* reference) {
  std::lock_guard<std::mutex> lock(settings_mutex_);
  const CSettings before = vars_.settings;
  CJsonReport report = ReadJson(value, vars_, options);
  if (report.ok && reference) {
    // The client that sets a value already knows it: reading the request into its
    // last-sent record keeps the value out of that client's next "change". A member
    // that both reads reject is one warning, not two.
    const CSettings reference_before = reference->settings;
    report.MergeDistinct(ReadIntoReference(value, *reference, options | kJsonSkipBadIndex));
    if (!report.ok) {
      LOGM(LL_ERROR, "CCloudProcessing::SetJSON for reference unexpected error:", report.GetText());
      // The client hears that its request failed, so its record must go on saying
      // what it was told: a value it asked for that equals the restored one would
      // otherwise never reach it.
      reference->settings = reference_before;
    }
  }
  if (!report.ok) {
    // The client is told that the request failed, so nothing of it may stay applied.
    LOGM(LL_VERB5, "SetJSON setting back already made changes because error");
    vars_.settings = before;
  }
  GetStage()->ApplySettings();
  return report;
}

JsonValue CCloudProcessing::GetInfoJSON() {
  JsonValue info(rapidjson::kObjectType);
  WriteJson(info, 0, "product", "VORTAN Quarnel.CX");
  WriteJson(info, 0, "version", "1.0.1");
  WriteJson(info, 0, "title", "Quarnel.CX");
  WriteJson(info, 0, "use_presets", false);
  WriteJson(info, 0, "use_undoredo", false);
  return info;
}

void CCloudProcessing::CopySettings(CSettings& settings) {
  std::lock_guard<std::mutex> lock(settings_mutex_);
  settings = vars_.settings;
}

CJsonReport CCloudProcessing::DiffPresetToJSON(JsonValue& value) {
  RefreshStatus();
  CJsonReport report;
  {
    std::lock_guard<std::mutex> lock(settings_mutex_);
    if (value.IsObject() && value.MemberCount() == 0)
      value.SetNull();
    else if (!value.IsNull() && !value.IsObject())
      report = jsonsteps::NotAnObject(value);
  }
  if (!report.ok) LOGM(LL_ERROR, "DiffToJSON Preset:", report.GetText());
  return report;
}
