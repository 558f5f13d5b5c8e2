/*
 * Checks how settings records are written into a JSON document that may already have contents. In
 * selecting mode the target is both request and result: the members it names are filled in place,
 * and a null asks for everything below it. Many cases go through WriteSettings and Outcome, which
 * give the target's text after success and after failure alike, so a failed write that changes the
 * target shows up. The later tests cover rounding of doubles, the floating-point state of the
 * thread and the writers for single records and values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "json_test_util.h"
#include "platform/fp_control.h"
#include "settings/json_write.h"

namespace {

CSettings TwoDests() {
  CSettings settings;
  settings.targets.dests.resize(2);
  settings.targets.dests[0].host = "10.0.0.1";
  settings.targets.dests[1].host = "10.0.0.2";
  settings.targets.dests[1].on = true;
  return settings;
}

// Writes `settings` as "settings" into the parsed target and returns the target's text,
// or "FAIL: " and the report's text.
std::string WriteSettings(const std::string& target_json, const CSettings& settings,
                          JsonOptions options) {
  return Outcome(target_json, [&](JsonValue& target) {
    return WriteJson(target, options, "settings", settings);
  });
}

TEST(SettingsWrite, DefaultDocumentCompactAndPretty) {
  const std::string expected = std::string(R"({"settings":)") + kDefaultSettingsJson + "}";
  for (JsonOptions options : {0u, 1u, 22u, 256u})
    EXPECT_EQ(WriteSettings("null", CSettings(), options), expected);
  // Without the selecting bit an empty object is filled like a null. With option 1 it is a pattern
  // that names no member, so nothing is added; a null holds no pattern and gets the whole record
  // even then.
  EXPECT_EQ(WriteSettings("{}", CSettings(), 0), expected);
  EXPECT_EQ(WriteSettings("{}", CSettings(), 1), "{}");

  JsonValue document(rapidjson::kObjectType);
  WriteJson(document, 22, "settings", CSettings());
  std::string pretty;
  ASSERT_TRUE(WriteJsonText(document, pretty, JsonTextStyle::Pretty));
  EXPECT_EQ(pretty,
            "{\n"
            "    \"settings\": {\n"
            "        \"quality\": {\n"
            "            \"bitrate\": \"320 kbit/s (standard)\",\n"
            "            \"version\": \"Version 4\",\n"
            "            \"rtp\": false\n"
            "        },\n"
            "        \"recovery\": {\n"
            "            \"redundancy_delay\": 64,\n"
            "            \"redundancy_overhead\": 4,\n"
            "            \"keyframe_interval\": 0.5,\n"
            "            \"partial_keyframe_interval\": 0.0,\n"
            "            \"limit_extra_rate\": 100\n"
            "        },\n"
            "        \"targets\": {\n"
            "            \"dests\": []\n"
            "        }\n"
            "    }\n"
            "}");
}

TEST(SettingsWrite, DestinationsInListOrderWithEveryMember) {
  CSettings settings = TwoDests();
  settings.targets.dests[1].descr = "say \"x\"";
  EXPECT_EQ(
      WriteSettings("{\"settings\":{\"targets\":null}}", settings, 1),
      R"({"settings":{"targets":{"dests":[)"
      R"({"on":false,"host":"10.0.0.1","port":8854,"qos":true,"iface":"","ttl":8,"descr":""},)"
      R"({"on":true,"host":"10.0.0.2","port":8854,"qos":true,"iface":"","ttl":8,"descr":"say \"x\""}]}}})");
}

// A null selects all below it, an object only the members it names, and a scalar in a member's
// place is overwritten. An object under "dests" is applied to each destination in turn, which
// gives an array. Under "recovery" a scalar such as 5 fails instead, because a record needs an
// object there. An array pattern is applied to each destination as well, hence the failure at
// dests[0]. A failed write leaves even the section before the failing one as it was: quality stays
// null.
TEST(SettingsWrite, SelectionPatterns) {
  struct Case {
    const char* target;
    const char* result;
  } cases[] = {
      {R"({"settings":{"quality":{"bitrate":null}}})",
       R"j({"settings":{"quality":{"bitrate":"320 kbit/s (standard)"}}})j"},
      // An empty pattern object selects nothing: emptied levels disappear up to the top.
      {R"({"settings":{"quality":{}}})", "{}"},
      {R"({"settings":{"quality":{}},"x":1})", R"({"x":1})"},
      // Members the records do not define are left alone.
      {R"({"settings":{"quality":{"x":1}}})", R"({"settings":{"quality":{"x":1}}})"},
      {R"({"settings":{"quality":{"x":1,"rtp":null}}})",
       R"({"settings":{"quality":{"x":1,"rtp":false}}})"},
      // A scalar pattern of another type is overwritten.
      {R"({"settings":{"quality":{"rtp":"yes"}}})", R"({"settings":{"quality":{"rtp":false}}})"},
      // In-place replacement keeps positions; a removed member's slot takes the last member.
      {R"({"settings":{"recovery":{"limit_extra_rate":null,"redundancy_delay":null}}})",
       R"({"settings":{"recovery":{"limit_extra_rate":100,"redundancy_delay":64}}})"},
      {R"({"settings":{"quality":{},"recovery":{"redundancy_delay":0},"targets":{}}})",
       R"({"settings":{"recovery":{"redundancy_delay":64}}})"},
      {R"({"settings":{"targets":{"dests":{"host":null}}}})",
       R"({"settings":{"targets":{"dests":[{"host":"10.0.0.1"},{"host":"10.0.0.2"}]}}})"},
      {R"({"settings":{"targets":{"dests[1]":{"on":null,"port":null}}}})",
       R"({"settings":{"targets":{"dests[1]":{"on":true,"port":8854}}}})"},
      {R"({"settings":{"targets":{"dests[1]":null}}})",
       R"({"settings":{"targets":{"dests[1]":{"on":true,"host":"10.0.0.2","port":8854,"qos":true,"iface":"","ttl":8,"descr":""}}}})"},
      // Only the first indexed member is served.
      {R"({"settings":{"targets":{"dests[0]":{"host":null},"dests[1]":{"host":null}}}})",
       R"({"settings":{"targets":{"dests[0]":{"host":"10.0.0.1"},"dests[1]":{"host":null}}}})"},
      // A negative index receives the whole list under its own name.
      {R"({"settings":{"targets":{"dests[-1]":{"on":null}}}})",
       R"({"settings":{"targets":{"dests[-1]":[{"on":false},{"on":true}]}}})"},
      // Failures: the path runs from the outermost member; the target keeps its member.
      {R"({"settings":{"recovery":5}})",
       "FAIL: Invalid JSON syntax: waiting for an object but has Number (5) in "
       R"(settings.recovery | {"settings":{"recovery":5}})"},
      {R"({"settings":{"targets":{"dests":[]}}})",
       "FAIL: Invalid JSON syntax: waiting for an object but has Array ([]) in "
       "settings.targets.dests[0] | "
       R"({"settings":{"targets":{"dests":[]}}})"},
      {R"({"settings":{"targets":{"dests[2]":null}}})",
       "FAIL: JSON bad index 2 in a vector of size 2 in settings.targets.dests | "
       R"({"settings":{"targets":{"dests[2]":null}}})"},
      {R"({"settings":{"quality":null,"targets":{"dests[2]":null}}})",
       "FAIL: JSON bad index 2 in a vector of size 2 in settings.targets.dests | "
       R"({"settings":{"quality":null,"targets":{"dests[2]":null}}})"},
      {"[]", "FAIL: Invalid JSON syntax: waiting for an object but has Array ([]) | []"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(WriteSettings(c.target, TwoDests(), kJsonSelect), c.result) << c.target;
}

// Without destinations there is no element that the [] could fail on, so the same pattern that
// fails with two destinations passes here.
TEST(SettingsWrite, EmptyListPatternGivesEmptyArrayWithoutDestinations) {
  EXPECT_EQ(WriteSettings(R"({"settings":{"targets":{"dests":[]}}})", CSettings(), kJsonSelect),
            R"({"settings":{"targets":{"dests":[]}}})");
}

// Both elements fail on the pattern [] and keep their copies of it, which gives [[],[]]. The index
// 5 has no element in a list of two and still fails the write.
TEST(SettingsWrite, SetAsideBitSkipsFailingElementsButNotABadIndex) {
  EXPECT_EQ(WriteSettings(R"({"settings":{"targets":{"dests":[]}}})", TwoDests(),
                          kJsonSelect | kJsonSetAside),
            R"({"settings":{"targets":{"dests":[[],[]]}}})");
  JsonDocument target = ParseJson(R"({"settings":{"targets":{"dests[5]":null}}})");
  EXPECT_FALSE(WriteJson(target, kJsonSelect | kJsonSetAside, "settings", TwoDests()).ok);
}

// A number without a table entry is no failure; the text is just empty, which the reader then
// refuses, so such a record does not read back. Bitrate and version are not checked against each
// other: 300 with its V5+ text is written next to Version 1.
TEST(SettingsWrite, EnumerationsOutsideTheirTablesWriteEmptyText) {
  CSettings settings;
  struct Case {
    int bitrate;
    int version;
    const char* quality;
  } cases[] = {
      {300, 1, R"j({"bitrate":"300 kbit/s (V5+)","version":"Version 1","rtp":false})j"},
      {800, 5, R"j({"bitrate":"800 kbit/s (V4+)","version":"Version 5","rtp":false})j"},
      {333, 0, R"({"bitrate":"","version":"","rtp":false})"},
      {330, 6, R"({"bitrate":"","version":"","rtp":false})"},
      {-1, -1, R"({"bitrate":"","version":"","rtp":false})"},
  };
  for (const Case& c : cases) {
    settings.quality.bitrate = c.bitrate;
    settings.quality.version = c.version;
    EXPECT_EQ(WriteSettings(R"({"settings":{"quality":null}})", settings, kJsonSelect),
              std::string(R"({"settings":{"quality":)") + c.quality + "}}");
  }
}

// The "keyframe_interval" the writer produces for a value.
std::string WrittenInterval(double value) {
  CSettings settings;
  settings.recovery.keyframe_interval = value;
  JsonDocument target = ParseJson(R"({"settings":{"recovery":{"keyframe_interval":null}}})");
  WriteJson(target, kJsonSelect, "settings", settings);
  return Compact(target["settings"]["recovery"]["keyframe_interval"]);
}

TEST(SettingsWrite, DoublesRoundHalfToEvenAndReplaceNonFinite) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0.25, "0.2"},
      {0.35, "0.4"},
      {0.45, "0.4"},
      {0.75, "0.8"},
      {1.25, "1.2"},
      {0.05, "0.0"},
      {0.26, "0.3"},
      {-0.04, "-0.0"},
      {std::numeric_limits<double>::quiet_NaN(), "888880000.0"},
      {std::numeric_limits<double>::infinity(), "9999900000.0"},
      {-std::numeric_limits<double>::infinity(), "-9999900000.0"},
      // Too large to scale: written as it is instead of as an infinity.
      {1e308, "1e308"},
  };
  for (const Case& c : cases) EXPECT_EQ(WrittenInterval(c.value), c.text) << c.value;
}

// The SSE control and status register carries the rounding mode and exception flags of
// double arithmetic on x86-64, on every platform alike.
constexpr std::uint32_t kRoundingBits = 0x6000;
constexpr std::uint32_t kRoundUp = 0x4000;
constexpr std::uint32_t kInvalidFlag = 0x01;
constexpr std::uint32_t kDivideOverflowUnderflow = 0x04 | 0x08 | 0x10;

TEST(SettingsWrite, FloatingPointEnvironmentIsLeftAsFound) {
  const std::uint32_t saved = GetFpControlWord();
  for (std::uint32_t mode : {0u, kRoundUp}) {
    // Clears the rounding bits and all six exception flags (0x3F), then sets the mode under test
    // and raises the invalid flag beforehand. So the checks see both that an older flag survives
    // and that the writes leave no divide, overflow or underflow flag behind.
    SetFpControlWord((saved & ~(kRoundingBits | 0x3Fu)) | mode | kInvalidFlag);
    WrittenInterval(std::numeric_limits<double>::infinity());
    WrittenInterval(std::numeric_limits<double>::quiet_NaN());
    WrittenInterval(1e308);
    WrittenInterval(0.25);
    const std::uint32_t after = GetFpControlWord();
    // Restored before the expectations, so that the test framework does not run under the changed
    // rounding mode.
    SetFpControlWord(saved);
    EXPECT_EQ(after & kRoundingBits, mode);
    EXPECT_TRUE(after & kInvalidFlag);
    EXPECT_FALSE(after & kDivideOverflowUnderflow);
  }
  // The rounding mode of the thread applies: upward rounding lifts the tie 0.25 to 0.3.
  SetFpControlWord((saved & ~kRoundingBits) | kRoundUp);
  const std::string upward = WrittenInterval(0.25);
  SetFpControlWord(saved);
  EXPECT_EQ(upward, "0.3");
}

TEST(SettingsWrite, DestinationRecordWriterSelectsAndFails) {
  CDestSettings dest;
  dest.host = "h";
  JsonValue null_target;
  EXPECT_TRUE(WriteJson(null_target, dest, kJsonSelect).ok);
  EXPECT_EQ(Compact(null_target),
            R"({"on":false,"host":"h","port":8854,"qos":true,"iface":"","ttl":8,"descr":""})");

  JsonDocument selected = ParseJson(R"({"ttl":0,"other":1})");
  EXPECT_TRUE(WriteJson(selected, dest, kJsonSelect).ok);
  EXPECT_EQ(Compact(selected), R"({"ttl":8,"other":1})");

  // The bare record writer turns a target that selected nothing into null; the member writer
  // leaves an empty object in that place, as shown above for "{}".
  JsonDocument nothing = ParseJson("{}");
  EXPECT_TRUE(WriteJson(nothing, dest, kJsonSelect).ok);
  EXPECT_TRUE(nothing.IsNull());

  // A failed write keeps the 5, and the text has no path because no member name was passed.
  JsonValue number(5);
  CJsonReport report = WriteJson(number, dest, 0);
  EXPECT_EQ(report.GetText(), "Invalid JSON syntax: waiting for an object but has Number (5)");
  EXPECT_EQ(Compact(number), "5");
}

TEST(SettingsWrite, ScalarWritersWriteTheirTypes) {
  JsonValue target;
  WriteJson(target, 0, "s", std::string_view("a\0b", 3));
  WriteJson(target, 0, "c", "lit");
  WriteJson(target, 0, "b", true);
  WriteJson(target, 0, "i", std::int32_t{-7});
  WriteJson(target, 0, "l", std::int64_t{1} << 40);
  WriteJson(target, 0, "d", 2.0, CDoubleScale{0, 0, 0, 1});
  WriteJson(target, 0, "e", 0.125, CDoubleScale{0, 0, 0, 1});
  EXPECT_EQ(Compact(target),
            "{\"s\":\"a\\u0000b\",\"c\":\"lit\",\"b\":true,\"i\":-7,\"l\":1099511627776,\"d\":2.0,"
            "\"e\":0.125}");
}

}  // namespace
