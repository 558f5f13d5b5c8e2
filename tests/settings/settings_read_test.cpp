/*
 * Checks how JSON bodies are read into settings records: which values are accepted, what text and
 * path a refusal carries, and what the record holds afterwards. The tests read a parsed body into
 * a record with known contents or a single field, then compare the report, the fields or both.
 * Readers change the record in place and keep what was read before a failure, so the state after a
 * failure is part of what is checked. The option bits decide whether a failure stops the read, is
 * passed over or is listed in the report. The final test reads back what the writer produced.
 */
#include <gtest/gtest.h>

#include <string>

#include "json_test_util.h"
#include "settings/json_read.h"
#include "settings/json_write.h"

namespace {

// Host and port differ per element (h0/1000 to h2/1002), so a test can tell which destinations
// survived a resize or an indexed read; the other members keep their defaults.
CSettings ThreeDests() {
  CSettings settings;
  settings.targets.dests.resize(3);
  for (int i = 0; i < 3; ++i) {
    settings.targets.dests[i].host = "h" + std::to_string(i);
    settings.targets.dests[i].port = 1000 + i;
  }
  return settings;
}

// Reads a "set" body into `vars` and returns "" on success or the report's text.
std::string ReadBody(const std::string& body, CProcessVars& vars, JsonOptions options = 2) {
  CJsonReport report = ReadJson(ParseJson(body), vars, options);
  // No blank follows the prefix, so a message's own leading blank stays visible in the expected
  // texts. A refusal without any text gives just "FAIL:", which still differs from the empty
  // string for success.
  return report.ok ? "" : "FAIL:" + report.GetText();
}

// A null or an unknown member counts as not given at each level tried here, and the read still
// succeeds.
TEST(SettingsRead, NothingToReadChangesNothing) {
  for (const char* body :
       {"{}", "null", R"({"other":1})", R"({"settings":null})", R"({"settings":{"quality":null}})",
        R"({"settings":{"quality":{"bitrate":null,"x":1}}})"}) {
    CProcessVars vars;
    vars.settings = ThreeDests();
    EXPECT_EQ(ReadBody(body, vars), "") << body;
    EXPECT_EQ(vars.settings, ThreeDests()) << body;
  }
}

// Members that a body leaves out must show their defaults: 320, 4 and 0.5. Enumeration texts match
// without regard to case and ignore what follows the match, so "3000" gives 300. Intervals are
// rounded to tenths, ties to even, before the range check: 0.25 scales to 2.5, goes to 2 and gives
// 0.2, and 5.04 becomes 5.0 and so still fits the limit of 5.
TEST(SettingsRead, AcceptedValuesAndTheirFields) {
  struct Case {
    const char* quality_or_recovery;  // body of "settings"
    int bitrate, version;
    double keyframe;
  } cases[] = {
      {R"({"quality":{"bitrate":"320"}})", 320, 4, 0.5},
      {R"({"quality":{"bitrate":"340 kbit/s"}})", 340, 4, 0.5},
      {R"j({"quality":{"bitrate":"320 KBIT/S (STANDARD)"}})j", 320, 4, 0.5},
      {R"({"quality":{"bitrate":"800kbps"}})", 800, 4, 0.5},
      {R"({"quality":{"bitrate":"3000"}})", 300, 4, 0.5},
      {R"({"quality":{"version":"Version 3"}})", 320, 3, 0.5},
      {R"({"quality":{"version":"version 3"}})", 320, 3, 0.5},
      {R"({"quality":{"version":"v3"}})", 320, 3, 0.5},
      {R"({"quality":{"version":"V3 beta"}})", 320, 3, 0.5},
      // Reading does not cross-check bitrate and version.
      {R"({"quality":{"bitrate":"800","version":"V1"}})", 800, 1, 0.5},
      {R"({"recovery":{"keyframe_interval":2}})", 320, 4, 2.0},
      {R"({"recovery":{"keyframe_interval":0.26}})", 320, 4, 0.3},
      {R"({"recovery":{"keyframe_interval":5.04}})", 320, 4, 5.0},
      {R"({"recovery":{"keyframe_interval":-0.04}})", 320, 4, 0.0},
      {R"({"recovery":{"keyframe_interval":0.25}})", 320, 4, 0.2},
  };
  for (const Case& c : cases) {
    CSettings settings;
    CJsonReport report = ReadJson(ParseJson(c.quality_or_recovery), settings, 0);
    EXPECT_TRUE(report.ok) << c.quality_or_recovery << ": " << report.GetText();
    EXPECT_EQ(settings.quality.bitrate, c.bitrate) << c.quality_or_recovery;
    EXPECT_EQ(settings.quality.version, c.version) << c.quality_or_recovery;
    EXPECT_EQ(settings.recovery.keyframe_interval, c.keyframe) << c.quality_or_recovery;
  }
}

// Whole numbers written as 64.0 or 1e2 are refused as Int because the parser stores them as
// doubles, and 3000000000 because it exceeds the 32-bit maximum of 2147483647. Intervals are
// checked and reported after rounding: 5.06 becomes 5.1 and is refused. A failed enumeration has
// only a path in its text, since the reason goes to the log. A "vu" member is refused without
// text, even when it is null.
TEST(SettingsRead, RejectedValuesWithMessagesAndPaths) {
  struct Case {
    const char* body;
    const char* text;
  } cases[] = {
      {R"({"settings":{"quality":{"rtp":1}}})",
       " JSON is not a Bool but Number (1) in settings.quality.rtp"},
      {R"({"settings":{"quality":{"rtp":"true"}}})",
       R"( JSON is not a Bool but String ("true") in settings.quality.rtp)"},
      {R"({"settings":{"quality":{"bitrate":320}}})",
       " JSON is not a String but Number (320) in settings.quality.bitrate"},
      {R"({"settings":{"quality":{"bitrate":"30"}}})", " in settings.quality.bitrate"},
      {R"({"settings":{"quality":{"bitrate":"kbit"}}})", " in settings.quality.bitrate"},
      {R"({"settings":{"quality":{"bitrate":""}}})", " in settings.quality.bitrate"},
      {R"({"settings":{"quality":{"version":"Ver3"}}})", " in settings.quality.version"},
      {R"({"settings":{"quality":{"version":"V6"}}})", " in settings.quality.version"},
      {R"({"settings":{"quality":{"version":"6"}}})", " in settings.quality.version"},
      {R"({"settings":{"recovery":{"redundancy_delay":256}}})",
       "JSON value 256: out of range[0,255] in settings.recovery.redundancy_delay"},
      {R"({"settings":{"recovery":{"redundancy_overhead":-1}}})",
       "JSON value -1: out of range[0,255] in settings.recovery.redundancy_overhead"},
      {R"({"settings":{"recovery":{"redundancy_delay":64.0}}})",
       " JSON is not a Int but Number (64.0) in settings.recovery.redundancy_delay"},
      {R"({"settings":{"recovery":{"redundancy_delay":1e2}}})",
       " JSON is not a Int but Number (100.0) in settings.recovery.redundancy_delay"},
      {R"({"settings":{"recovery":{"redundancy_delay":3000000000}}})",
       " JSON is not a Int but Number (3000000000) in settings.recovery.redundancy_delay"},
      {R"({"settings":{"recovery":{"limit_extra_rate":513}}})",
       "JSON value 513: out of range[0,512] in settings.recovery.limit_extra_rate"},
      {R"({"settings":{"recovery":{"keyframe_interval":5.06}}})",
       "JSON value 5.1: out of range [0,5] in settings.recovery.keyframe_interval"},
      {R"({"settings":{"recovery":{"keyframe_interval":7.25}}})",
       "JSON value 7.2: out of range [0,5] in settings.recovery.keyframe_interval"},
      {R"({"settings":{"recovery":{"partial_keyframe_interval":"1"}}})",
       R"( JSON is not a Number but String ("1") in settings.recovery.partial_keyframe_interval)"},
      {R"({"settings":{"targets":{"dests[0]":{"ttl":0}}}})",
       "JSON value 0: out of range[1,255] in settings.targets.dests[0].ttl"},
      {R"({"settings":{"targets":{"dests[0]":{"port":65536}}}})",
       "JSON value 65536: out of range[0,65535] in settings.targets.dests[0].port"},
      {R"({"settings":{"targets":{"dests[0]":{"port":-1}}}})",
       "JSON value -1: out of range[0,65535] in settings.targets.dests[0].port"},
      {R"({"settings":{"targets":{"dests[0]":{"host":5}}}})",
       " JSON is not a String but Number (5) in settings.targets.dests[0].host"},
      {R"({"settings":{"targets":{"dests[0]":5}}})",
       " JSON is not an object but Number (5) in settings.targets.dests[0]"},
      {R"({"settings":{"targets":{"dests[5]":{}}}})",
       "JSON bad index 5 in a vector of size 3 in settings.targets.dests"},
      {R"({"settings":{"targets":{"dests":5}}})",
       "JSON is not an array but Number (5) in settings.targets.dests"},
      {R"({"settings":{"targets":[]}})",
       " JSON is not an object but Array ([]) in settings.targets"},
      {R"({"settings":{"quality":5}})",
       " JSON is not an object but Number (5) in settings.quality"},
      {R"({"settings":5})", " JSON is not an object but Number (5) in settings"},
      {"5", " JSON is not an object but Number (5)"},
      {R"({"vu":null})", ""},
      {R"({"settings":{"quality":{"rtp":true}},"vu":{}})", ""},
  };
  for (const Case& c : cases) {
    CProcessVars vars;
    // Three destinations must exist beforehand: "dests[0]" then reaches an element and its
    // members, while "dests[5]" fails against the size 3 named in the message.
    vars.settings = ThreeDests();
    EXPECT_EQ(ReadBody(c.body, vars), std::string("FAIL:") + c.text) << c.body;
  }
}

TEST(SettingsRead, IntScalesAreInclusive) {
  for (const char* dest :
       {R"({"ttl":1})", R"({"ttl":255})", R"({"port":0})", R"({"port":65535})"}) {
    CDestSettings parsed;
    EXPECT_TRUE(ReadJson(ParseJson(dest), parsed, 0).ok) << dest;
  }
}

// The body names rtp before bitrate, yet rtp stays false: the order of reading is the record's,
// not the document's. A caller that needs all or nothing has to read into a copy, because a
// failure does not roll back what was read before it.
TEST(SettingsRead, FailureKeepsEarlierMembersAndStopsReading) {
  CProcessVars vars;
  EXPECT_NE(
      ReadBody(
          R"({"settings":{"quality":{"rtp":true,"bitrate":1},"recovery":{"redundancy_delay":1}}})",
          vars),
      "");
  // bitrate is read before rtp, so rtp was never reached; recovery neither.
  EXPECT_FALSE(vars.settings.quality.rtp);
  EXPECT_EQ(vars.settings.recovery.redundancy_delay, 64);

  CProcessVars refused;
  // Here the refusal of "vu" comes after the settings were read, so rtp is already changed when
  // the failure is reported.
  EXPECT_EQ(ReadBody(R"({"settings":{"quality":{"rtp":true}},"vu":{}})", refused), "FAIL:");
  EXPECT_TRUE(refused.settings.quality.rtp);
}

// Existing elements keep their place and the members the body leaves out: five empty objects leave
// h0 to h2 as they were and append two default ones with port 8854. An index inside the list
// changes one element without resizing, and "dests[-1]" stands for the whole list. Of two indexed
// members only the first is read, so port 1001 stays; next to a plain "dests" the result is that
// of the list.
TEST(SettingsRead, DestinationListResizesBeforeReading) {
  struct Case {
    const char* targets;
    std::size_t size;
    std::vector<std::string> hosts;
    std::vector<int> ports;
  } cases[] = {
      {R"({"dests":[]})", 0, {}, {}},
      {R"({"dests":[{"host":"a"}]})", 1, {"a"}, {1000}},
      {R"({"dests":[{},{},{},{},{}]})",
       5,
       {"h0", "h1", "h2", "", ""},
       {1000, 1001, 1002, 8854, 8854}},
      {R"({"dests[1]":{"on":true,"port":7}})", 3, {"h0", "h1", "h2"}, {1000, 7, 1002}},
      {R"({"dests[-1]":[{"port":9}]})", 1, {"h0"}, {9}},
      {R"({"dests[0]":{"port":5},"dests[1]":{"port":6}})", 3, {"h0", "h1", "h2"}, {5, 1001, 1002}},
      {R"({"dests[1]":{"port":6},"dests":[{"port":4}]})", 1, {"h0"}, {4}},
      {R"({"dests":null})", 3, {"h0", "h1", "h2"}, {1000, 1001, 1002}},
  };
  for (const Case& c : cases) {
    CSettings settings = ThreeDests();
    JsonDocument body = ParseJson(std::string(R"({"targets":)") + c.targets + "}");
    EXPECT_TRUE(ReadJson(body, settings, 0).ok) << c.targets;
    ASSERT_EQ(settings.targets.dests.size(), c.size) << c.targets;
    for (std::size_t i = 0; i < c.size; ++i) {
      EXPECT_EQ(settings.targets.dests[i].host, c.hosts[i]) << c.targets;
      EXPECT_EQ(settings.targets.dests[i].port, c.ports[i]) << c.targets;
    }
  }
  CSettings grown;
  ReadJson(ParseJson(R"({"targets":{"dests":[{}]}})"), grown, 0);
  EXPECT_EQ(grown.targets.dests.at(0), CDestSettings());
}

TEST(SettingsRead, BadIndexPassesWithSkipBit) {
  CProcessVars vars;
  vars.settings = ThreeDests();
  // 0x42 adds the bit 0x40 to the default options 2. With 2 alone the same index 5 fails the read;
  // here it passes and no element is added or changed.
  EXPECT_EQ(ReadBody(R"({"settings":{"targets":{"dests[5]":{"on":true}}}})", vars, 0x42), "");
  EXPECT_EQ(vars.settings, ThreeDests());
}

// The body has one failure in each of the three sections. In set-aside mode only the failing
// member is passed over; its siblings and the later sections are still read.
TEST(SettingsRead, SetAsideBitReadsEveryMemberAndListsFailures) {
  const char* body =
      R"({"settings":{"quality":{"bitrate":5,"rtp":true},"recovery":{"redundancy_delay":300,)"
      R"("limit_extra_rate":1},"targets":{"dests":[{"port":1},{"port":70000,"host":"x"},{"port":2}]}}})";
  CProcessVars stopped;
  EXPECT_EQ(ReadBody(body, stopped, 2),
            "FAIL: JSON is not a String but Number (5) in settings.quality.bitrate");

  CProcessVars vars;
  CJsonReport report = ReadJson(ParseJson(body), vars, 2 | kJsonSetAside);
  ASSERT_TRUE(report.ok);
  ASSERT_EQ(report.ignored.size(), 3u);
  EXPECT_EQ(report.ignored[0].GetText(),
            " JSON is not a String but Number (5) in settings.quality.bitrate");
  EXPECT_EQ(report.ignored[1].GetText(),
            "JSON value 300: out of range[0,255] in settings.recovery.redundancy_delay");
  EXPECT_EQ(report.ignored[2].GetText(),
            "JSON value 70000: out of range[0,65535] in settings.targets.dests[1].port");
  EXPECT_TRUE(vars.settings.quality.rtp);
  EXPECT_EQ(vars.settings.recovery.limit_extra_rate, 1);
  ASSERT_EQ(vars.settings.targets.dests.size(), 3u);
  EXPECT_EQ(vars.settings.targets.dests[0].port, 1);
  EXPECT_EQ(vars.settings.targets.dests[1].port, 8854);
  EXPECT_EQ(vars.settings.targets.dests[1].host, "x");
  EXPECT_EQ(vars.settings.targets.dests[2].port, 2);

  // Without the bit the list keeps the array's length and stops at the bad element.
  CProcessVars partial;
  EXPECT_EQ(ReadBody(R"({"settings":{"targets":{"dests":[{"port":1},{"port":70000},{"port":2}]}}})",
                     partial),
            "FAIL:JSON value 70000: out of range[0,65535] in settings.targets.dests[1].port");
  // The list was resized to three before its elements were read, so the element after the bad one
  // exists but still has its default port.
  ASSERT_EQ(partial.settings.targets.dests.size(), 3u);
  EXPECT_EQ(partial.settings.targets.dests[0].port, 1);
  EXPECT_EQ(partial.settings.targets.dests[2].port, 8854);
}

// Each failure is kept once: a copy of the earlier ones inside every later one would
// double the report with each bad element.
TEST(SettingsRead, SetAsideListElementsAreListedOnceEach) {
  CProcessVars vars;
  CJsonReport report = ReadJson(ParseJson(R"({"settings":{"targets":{"dests":[5,true,[]]}}})"),
                                vars, 2 | kJsonSetAside);
  ASSERT_TRUE(report.ok);
  const char* texts[] = {
      " JSON is not an object but Number (5) in settings.targets.dests[0]",
      " JSON is not an object but True (true) in settings.targets.dests[1]",
      " JSON is not an object but Array ([]) in settings.targets.dests[2]",
  };
  ASSERT_EQ(report.ignored.size(), std::size(texts));
  for (std::size_t i = 0; i < std::size(texts); ++i) {
    EXPECT_EQ(report.ignored[i].GetText(), texts[i]);
    EXPECT_TRUE(report.ignored[i].ignored.empty()) << i;
  }
}

TEST(SettingsRead, StateFileOptionsSetAsideBadIndexAndWrongShapes) {
  // The record is read without the "settings" level, so the paths start at quality and targets.
  // 790 is 0x316 and lacks the 0x40 bit, so the bad index 9 is listed as a failure.
  CSettings settings = ThreeDests();
  CJsonReport report = ReadJson(
      ParseJson(R"({"quality":7,"targets":{"dests[9]":{}},"recovery":{"redundancy_delay":1}})"),
      settings, 790);
  ASSERT_TRUE(report.ok);
  ASSERT_EQ(report.ignored.size(), 2u);
  EXPECT_EQ(report.ignored[0].GetText(), " JSON is not an object but Number (7) in quality");
  EXPECT_EQ(report.ignored[1].GetText(), "JSON bad index 9 in a vector of size 3 in targets.dests");
  EXPECT_EQ(settings.recovery.redundancy_delay, 1);
}

// The state file reads with the same readers, so its lists and texts have the same
// limits: the first 64 destinations are taken, the rest and any too long text are
// listed as ignored. Without set-aside (the undo history) the limit fails the read.
TEST(SettingsRead, LimitsOnDestinationsAndTexts) {
  auto targets = [](std::size_t count, const std::string& host) {
    std::string list;
    for (std::size_t i = 0; i < count; ++i)
      list += std::string(i ? "," : "") + R"({"host":")" + host + R"("})";
    return R"({"targets":{"dests":[)" + list + "]}}";
  };
  // The path names the first element that is not taken: index 64 is the 65th.
  const std::string over_list =
      "JSON list of 65 elements: longer than the limit of 64 elements in targets.dests[64]";
  const std::string over_text =
      "JSON text of 1025 bytes: longer than the limit of 1024 bytes in targets.dests[0].host";
  const struct {
    std::string body;
    JsonOptions options;
    bool ok;
    std::string failure;  // the report's text when failed, else its one ignored failure
    std::size_t dests;    // the destinations afterwards
    std::size_t host;     // the length of the first one's host afterwards
  } cases[] = {
      {targets(63, "h"), 790, true, "", 63, 1},
      {targets(64, "h"), 790, true, "", 64, 1},
      {targets(65, "h"), 790, true, over_list, 64, 1},
      {targets(1'000, "h"), 790, true,
       "JSON list of 1000 elements: longer than the limit of 64 elements in targets.dests[64]", 64,
       1},
      {targets(1, std::string(1023, 'h')), 790, true, "", 1, 1023},
      {targets(1, std::string(1024, 'h')), 790, true, "", 1, 1024},
      {targets(1, std::string(1025, 'h')), 790, true, over_text, 1, 2},
      {targets(65, "h"), 3, false, over_list, 64, 1},
      {targets(1, std::string(1025, 'h')), 3, false, over_text, 1, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body.substr(0, 60) + " options " + std::to_string(c.options));
    // The old host has two characters and the accepted short one has one, so a length of 2
    // afterwards proves that a too long text left the old host in place.
    CSettings settings = ThreeDests();  // "h0", "h1", "h2"
    CJsonReport report = ReadJson(ParseJson(c.body), settings, c.options);
    EXPECT_EQ(report.ok, c.ok);
    std::string failure = report.ok ? "" : report.GetText();
    // Joining the texts also checks the number of failures: a second entry would make the string
    // longer than the one expected.
    for (const CJsonReport& ignored : report.ignored) failure += ignored.GetText();
    EXPECT_EQ(failure, c.failure);
    // The 64 destinations that fit are stored even when the read as a whole fails, as with options
    // 3.
    ASSERT_EQ(settings.targets.dests.size(), c.dests);
    EXPECT_EQ(settings.targets.dests[0].host.size(), c.host);
  }
}

TEST(SettingsRead, MemberReadersOnParentsThatAreNotObjects) {
  bool flag = false;
  // A default-constructed value is null. As a parent it has nothing to read and passes, unless
  // kJsonNullParentFails is set; then the read fails without a text.
  JsonValue null_parent;
  EXPECT_TRUE(ReadJson(null_parent, 0, "rtp", flag).ok);
  CJsonReport strict = ReadJson(null_parent, kJsonNullParentFails, "rtp", flag);
  EXPECT_FALSE(strict.ok);
  EXPECT_EQ(strict.GetText(), "");
  CJsonReport array = ReadJson(ParseJson("[]"), 0, "rtp", flag);
  EXPECT_EQ(array.GetText(), "Invalid JSON syntax: waiting for an object but has Array ([])");
}

TEST(SettingsRead, TextsStopAtNulAndRulesMatchWholeText) {
  // The host has five characters after parsing, with a NUL in the middle; the reader keeps the two
  // before it.
  JsonDocument body = ParseJson(R"({"host":"ab\u0000cd"})");
  std::string host;
  EXPECT_TRUE(ReadJson(body, 0, "host", host).ok);
  EXPECT_EQ(host, "ab");

  // A pattern has to cover the whole text, so "b" refuses "abc". An empty pattern refuses even an
  // empty text, and "(", which is not a valid expression, gives the same failure as a mismatch.
  struct Case {
    const char* pattern;
    const char* text;
    bool ok;
  } cases[] = {
      {"[a-z]+", "abc", true}, {"[a-z]+", "abc1", false}, {"b", "abc", false},
      {"", "", false},         {"(", "x", false},
  };
  for (const Case& c : cases) {
    std::string field = "old";
    CJsonReport report =
        ReadJsonStringValue(JsonValue(rapidjson::StringRef(c.text)), field, {c.pattern, true});
    EXPECT_EQ(report.ok, c.ok) << c.pattern << " " << c.text;
    EXPECT_EQ(field, c.ok ? c.text : "old");
    if (!c.ok) {
      EXPECT_EQ(report.GetText(),
                std::string("JSON value `") + c.text + "`: Illegal string content");
    }
  }
}

TEST(SettingsRead, WrittenSettingsReadBackUnchanged) {
  CSettings written = ThreeDests();
  // The intervals 4.5 and 0.1 are whole tenths and survive the rounding; a value such as 0.26
  // would come back as 0.3 and break the comparison.
  written.quality = {704, 5, true};
  written.recovery = {1, 2, 4.5, 0.1, 512};
  written.targets.dests[2].descr = "d\"";
  JsonValue document;
  ASSERT_TRUE(WriteJson(document, 0, "settings", written).ok);
  CSettings read;
  ASSERT_TRUE(ReadJson(document["settings"], read, 0).ok);
  EXPECT_EQ(read, written);
}

}  // namespace
