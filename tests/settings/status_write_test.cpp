/*
 * Compares, as exact text, the JSON that WriteJson produces for a CVuStatus under a "vu" member
 * and for a whole CProcessVars. Each table case goes through Outcome, which yields one string: the
 * resulting document, or FAIL with the error text and the target as the failure left it. The
 * target doubles as the request: with the select bit set, the members it already holds say what to
 * write, and a null target asks for everything. Because whole strings are compared, member order
 * counts as much as the values.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "json_test_util.h"
#include "settings/json_write.h"

namespace {

// The values differ from the defaults so that written data can be told from default data.
// dest_status[0] stays default while [1] carries an error, so a pattern applied per element must
// show both false and true.
CVuStatus SomeStatus() {
  CVuStatus status;
  status.quality.status = 3;
  status.quality.lib_version = "1.2";
  status.targets.ifaces = {"eth0", "lo"};
  status.targets.dest_status.resize(2);
  status.targets.dest_status[1] = {true, "unreachable"};
  return status;
}

// The status is written under "vu", which is why the error paths in the tables begin with that
// name. The target is parsed anew on each call, so no case sees what an earlier one wrote.
std::string WriteStatus(const std::string& target_json, const CVuStatus& status,
                        JsonOptions options) {
  return Outcome(target_json,
                 [&](JsonValue& target) { return WriteJson(target, options, "vu", status); });
}

TEST(StatusWrite, DefaultDocumentWithAndWithoutMeters) {
  EXPECT_EQ(WriteStatus("null", CVuStatus(), 1),
            std::string(R"({"vu":)") + kDefaultStatusJson + "}");
  // With the meter bit alone the document is still complete, and the meter members appear between
  // "error" and "recovery".
  EXPECT_EQ(
      WriteStatus("null", CVuStatus(), kJsonMeters),
      R"({"vu":{"settings":{"quality":{"active":false,"support_rtp":false,"support_partial_keyframe":false,)"
      R"("status":"OK","lib_version":"","error":false,"in":{"hold":0.0,"pk":0.0},)"
      R"("peak_level":{"hold":0.0,"pk":0.0},"pilot_level":0.0,"rds_level":0.0},)"
      R"("recovery":{"limit_rate_vu":0},"targets":{"ifaces":[],"dest_status":[]}}}})");
}

TEST(StatusWrite, MetersRoundToTwoDecimalsWithoutRangeLimit) {
  CVuStatus status;
  // Both numbers are exact in binary and lie halfway between two hundredths. 0.125 must give 0.12
  // and 0.375 must give 0.38, as rounding halves to the even digit does; rounding halves up would
  // give 0.13.
  status.quality.in = {0.125, 0.375};
  status.quality.peak_level = {12.3456, -3.456};
  status.quality.pilot_level = 123.456;
  // JSON has no literal for NaN, so the expected text carries the finite number 888880000.0
  // instead.
  status.quality.rds_level = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(
      WriteStatus(
          R"({"vu":{"settings":{"quality":{"in":null,"peak_level":null,"pilot_level":null,"rds_level":null}}}})",
          status, kJsonSelect | kJsonMeters),
      R"({"vu":{"settings":{"quality":{"in":{"hold":0.12,"pk":0.38},"peak_level":{"hold":12.35,"pk":-3.46},)"
      R"("pilot_level":123.46,"rds_level":888880000.0}}}})");
}

TEST(StatusWrite, SelectionPatterns) {
  // An empty object selects nothing, so for "recovery":{} the emptied parents go too and "{}" is
  // left. For "ifaces" the kind of the pattern value does not matter: 5, [] and "x" each yield the
  // whole array.
  struct Case {
    // A name such as "ifaces[1]" picks one element and stays as the key in the result. An object
    // pattern under "dest_status" is applied to each element, whereas an array there is refused at
    // element 0.
    const char* target;
    JsonOptions options;
    // After a failure the text behind the bar equals the target passed in, so these failures must
    // leave it unchanged.
    const char* result;
  } cases[] = {
      {"null", 1,
       R"({"vu":{"settings":{"quality":{"active":false,"support_rtp":false,"support_partial_keyframe":false,)"
       R"("status":"Waiting audio","lib_version":"1.2","error":false},"recovery":{"limit_rate_vu":0},)"
       R"("targets":{"ifaces":["eth0","lo"],"dest_status":[{"error":false,"error_string":""},)"
       R"({"error":true,"error_string":"unreachable"}]}}}})"},
      {R"({"vu":{"settings":{"quality":{"status":null}}}})", 1,
       R"({"vu":{"settings":{"quality":{"status":"Waiting audio"}}}})"},
      // Without the meter bit a meter pattern is kept as it is.
      {R"({"vu":{"settings":{"quality":{"in":null}}}})", 1,
       R"({"vu":{"settings":{"quality":{"in":null}}}})"},
      {R"({"vu":{"settings":{"quality":{"in":null}}}})", 5,
       R"({"vu":{"settings":{"quality":{"in":{"hold":0.0,"pk":0.0}}}}})"},
      {R"({"vu":{"settings":{"recovery":{}}}})", 1, "{}"},
      {R"({"vu":{"settings":{"targets":{"ifaces":5}}}})", 1,
       R"({"vu":{"settings":{"targets":{"ifaces":["eth0","lo"]}}}})"},
      {R"({"vu":{"settings":{"targets":{"ifaces":[]}}}})", 1,
       R"({"vu":{"settings":{"targets":{"ifaces":["eth0","lo"]}}}})"},
      {R"({"vu":{"settings":{"targets":{"ifaces":"x"}}}})", 1,
       R"({"vu":{"settings":{"targets":{"ifaces":["eth0","lo"]}}}})"},
      {R"({"vu":{"settings":{"targets":{"ifaces[1]":null}}}})", 1,
       R"({"vu":{"settings":{"targets":{"ifaces[1]":"lo"}}}})"},
      {R"({"vu":{"settings":{"targets":{"dest_status[1]":null}}}})", 1,
       R"({"vu":{"settings":{"targets":{"dest_status[1]":{"error":true,"error_string":"unreachable"}}}}})"},
      {R"({"vu":{"settings":{"targets":{"dest_status":{"error":null}}}}})", 1,
       R"({"vu":{"settings":{"targets":{"dest_status":[{"error":false},{"error":true}]}}}})"},
      // Failures.
      {R"({"vu":{"settings":{"quality":5}}})", 1,
       "FAIL: Invalid JSON syntax: waiting for an object but has Number (5) in vu.settings.quality "
       "| "
       R"({"vu":{"settings":{"quality":5}}})"},
      {R"({"vu":{"settings":{"targets":{"ifaces[4]":null}}}})", 1,
       "FAIL: JSON bad index 4 in a vector of size 2 in vu.settings.targets.ifaces | "
       R"({"vu":{"settings":{"targets":{"ifaces[4]":null}}}})"},
      {R"({"vu":{"settings":{"targets":{"dest_status[2]":null}}}})", 1,
       "FAIL: JSON bad index 2 in a vector of size 2 in vu.settings.targets.dest_status | "
       R"({"vu":{"settings":{"targets":{"dest_status[2]":null}}}})"},
      {R"({"vu":{"settings":{"targets":{"dest_status":[]}}}})", 1,
       "FAIL: Invalid JSON syntax: waiting for an object but has Array ([]) in "
       "vu.settings.targets.dest_status[0] | "
       R"({"vu":{"settings":{"targets":{"dest_status":[]}}}})"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WriteStatus(c.target, SomeStatus(), c.options), c.result) << c.target;
}

TEST(StatusWrite, StatusTextsOutsideTheTableAreEmpty) {
  const char* expected[] = {"OK", "Off", "Missing library", "Waiting audio", "Creating"};
  CVuStatus status;
  // The loop runs one step past each end of the table, to -1 and 5.
  for (int value = -1; value <= 5; ++value) {
    status.quality.status = value;
    // A fresh pattern per value keeps the text of one round from passing for that of the next.
    JsonDocument target = ParseJson(R"({"vu":{"settings":{"quality":{"status":null}}}})");
    WriteJson(target, kJsonSelect, "vu", status);
    const std::string text = target["vu"]["settings"]["quality"]["status"].GetString();
    // The range test comes first so that expected is indexed with 0 to 4 alone.
    EXPECT_EQ(text, value >= 0 && value <= 4 ? expected[value] : "") << value;
  }
}

// Here the variables are the document root, with no member name. A wrong root is therefore
// reported without a path, and other paths begin at "settings" or "vu".
std::string WriteVars(const std::string& target_json, const CProcessVars& vars,
                      JsonOptions options) {
  return Outcome(target_json, [&](JsonValue& target) { return WriteJson(target, vars, options); });
}

TEST(ProcessVarsWrite, WholeDocumentAndSelections) {
  const std::string settings = std::string(R"("settings":)") + kDefaultSettingsJson;
  const std::string vu = std::string(R"("vu":)") + kDefaultStatusJson;
  // An empty object gives the whole document without the select bit, but with it selects nothing
  // and ends as null. Members the writer does not know, such as "extra", stay. "settings" is
  // handled before "vu", so a failure in "settings" leaves "vu":null unfilled.
  struct Case {
    const char* target;
    JsonOptions options;
    std::string result;
  } cases[] = {
      {"null", 1, "{" + settings + "," + vu + "}"},
      {"null", 0x21, "{" + settings + "," + vu + "}"},
      {"{}", 0, "{" + settings + "," + vu + "}"},
      {"{}", 1, "null"},
      {R"({"vu":null})", 1, "{" + vu + "}"},
      {R"({"settings":{"quality":null},"extra":1})", 1,
       R"j({"settings":{"quality":{"bitrate":"320 kbit/s (standard)","version":"Version 4","rtp":false}},"extra":1})j"},
      {"5", 1, "FAIL: Invalid JSON syntax: waiting for an object but has Number (5) | 5"},
      {R"({"settings":{"recovery":5},"vu":null})", 1,
       "FAIL: Invalid JSON syntax: waiting for an object but has Number (5) in settings.recovery | "
       R"({"settings":{"recovery":5},"vu":null})"},
      // A failure inside "vu" leaves the settings written before it.
      {R"({"settings":{"quality":{"rtp":null}},"vu":{"settings":5}})", 1,
       "FAIL: Invalid JSON syntax: waiting for an object but has Number (5) in vu.settings | "
       R"({"settings":{"quality":{"rtp":false}},"vu":{"settings":5}})"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WriteVars(c.target, CProcessVars(), c.options), c.result) << c.target;
}

}  // namespace
