// Small helpers for the settings tests: parse a JSON text into a document, print a
// value as compact text, and the documents the writers produce for default records.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "settings/json_report.h"
#include "settings/json_text.h"
#include "settings/json_types.h"

inline JsonDocument ParseJson(const std::string& text) {
  JsonDocument document;
  document.Parse(text.c_str(), text.size());
  EXPECT_FALSE(document.HasParseError()) << "bad test JSON: " << text;
  return document;
}

inline std::string Compact(const JsonValue& value) {
  std::string text;
  WriteJsonText(value, text);
  return text;
}

// Parses the target, runs `write(target)` and gives the target's compact text
// afterwards, or on failure "FAIL: " + the report's text + " | " + the target's text.
template <class Write>
std::string Outcome(const std::string& target_json, Write&& write) {
  JsonDocument target = ParseJson(target_json);
  CJsonReport report = write(static_cast<JsonValue&>(target));
  if (!report.ok) return "FAIL: " + report.GetText() + " | " + Compact(target);
  return Compact(target);
}

inline constexpr const char* kDefaultSettingsJson =
    R"j({"quality":{"bitrate":"320 kbit/s (standard)","version":"Version 4","rtp":false},)j"
    R"("recovery":{"redundancy_delay":64,"redundancy_overhead":4,"keyframe_interval":0.5,)"
    R"("partial_keyframe_interval":0.0,"limit_extra_rate":100},"targets":{"dests":[]}})";

inline constexpr const char* kDefaultStatusJson =
    R"({"settings":{"quality":{"active":false,"support_rtp":false,"support_partial_keyframe":false,)"
    R"("status":"OK","lib_version":"","error":false},"recovery":{"limit_rate_vu":0},)"
    R"("targets":{"ifaces":[],"dest_status":[]}}})";
