// The log lines of the settings model: enumeration texts that do not convert, and the
// failures a reader set aside.
#include <gtest/gtest.h>

#include "json_test_util.h"
#include "settings/json_read.h"
#include "support/log_capture.h"

namespace {

TEST(SettingsLog, EnumerationTextsThatDoNotConvertLogOneWarnEach) {
  struct Case {
    const char* body;
    const char* line;
  } cases[] = {
      {R"({"quality":{"bitrate":"30"}})", "Failed to convert '30' to enum qrnl_bitrates"},
      {R"({"quality":{"bitrate":"kbit"}})", "Failed to convert 'kbit' to enum qrnl_bitrates"},
      {R"({"quality":{"bitrate":""}})", "Failed to convert '' to enum qrnl_bitrates"},
      {R"({"quality":{"version":"Ver3"}})",
       "Failed to convert 'Ver3' to enum qrnl_encoding_version"},
      {R"({"quality":{"version":"V6"}})", "Failed to convert 'V6' to enum qrnl_encoding_version"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    CSettings settings;
    CJsonReport report = ReadJson(ParseJson(c.body), settings, 0);
    EXPECT_FALSE(report.ok);
    // The report names no reason here: the message stays empty and the refused text appears only
    // in the log line.
    EXPECT_EQ(report.message.str(), "");
    ASSERT_EQ(log.Lines().size(), 1u) << c.body;
    EXPECT_EQ(log.Lines()[0].level, LL_WARN);
    EXPECT_EQ(log.Lines()[0].text, c.line);
    EXPECT_EQ(settings, CSettings());
  }
  // A capture set to LL_ERROR collects nothing from the same refused text, since the line is only
  // a warning.
  LogCapture quiet(LL_ERROR);
  CSettings settings;
  ReadJson(ParseJson(R"({"quality":{"bitrate":"30"}})"), settings, 0);
  EXPECT_TRUE(quiet.Lines().empty());
}

TEST(SettingsLog, LogIgnoredWritesOneWarnPerSetAsideFailure) {
  CSettings settings;
  // Option value 790 sets failures aside: the report stays ok although 300 and 0 are both out of
  // range, and each is kept for LogIgnored to print.
  CJsonReport report = ReadJson(
      ParseJson(R"({"recovery":{"redundancy_delay":300},"targets":{"dests":[{"ttl":0}]}})"),
      settings, 790);
  ASSERT_TRUE(report.ok);
  {
    LogCapture log;
    LogIgnored("LoadState: settings", report);
    // One line per failure, in the order the report lists them: prefix, "ignored", then the
    // failure's own text. The paths lack a leading "settings." because the body is read straight
    // into a CSettings.
    const std::vector<std::string> expected = {
        "LoadState: settings: ignored JSON value 300: out of range[0,255] in "
        "recovery.redundancy_delay",
        "LoadState: settings: ignored JSON value 0: out of range[1,255] in targets.dests[0].ttl"};
    EXPECT_EQ(log.Texts(), expected);
    EXPECT_EQ(log.Count(LL_WARN), 2u);
    // A report without set-aside failures adds no line, so the count stays at the two from above.
    LogIgnored("x", CJsonReport());
    EXPECT_EQ(log.Lines().size(), 2u);
  }
  LogCapture quiet(LL_ERROR);
  LogIgnored("LoadState: settings", report);
  EXPECT_TRUE(quiet.Lines().empty());
}

}  // namespace
