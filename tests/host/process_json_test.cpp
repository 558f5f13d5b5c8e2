#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "encoder_standin/standin_test_api.h"
#include "host/reference_read.h"
#include "processing_fixture.h"
#include "settings/json_read.h"
#include "settings/json_types.h"
#include "settings/vars_xml.h"
#include "support/log_capture.h"
#include "support/small_stack.h"

namespace {

// The documents of a new instance whose encoder has not started.
const std::string kSettings =
    R"~({"quality":{"bitrate":"320 kbit/s (standard)","version":"Version 4","rtp":false},)~"
    R"~("recovery":{"redundancy_delay":64,"redundancy_overhead":4,"keyframe_interval":0.5,)~"
    R"~("partial_keyframe_interval":0.0,"limit_extra_rate":100},"targets":{"dests":[]}})~";
const std::string kVu =
    R"~({"settings":{"quality":{"active":false,"support_rtp":false,"support_partial_keyframe":false,)~"
    R"~("status":"Off","lib_version":"1.0.0-standin","error":false},"recovery":{"limit_rate_vu":0},)~"
    R"~("targets":{"ifaces":["lo","eth0"],"dest_status":[]}}})~";
const std::string kAll = R"~({"settings":)~" + kSettings + R"~(,"vu":)~" + kVu + "}";
const std::string kInfo =
    R"~({"product":"VORTAN Quarnel.CX","version":"1.0.1","title":"Quarnel.CX","use_presets":false,)~"
    R"~("use_undoredo":false})~";
const std::string kBad = R"~({"ERROR":{"command":"_unknown_","message":"Bad JSON string"}})~";

// Both parts go in unescaped, so a command holding a quote or a backslash must be passed in its
// escaped JSON form.
std::string Error(const std::string& command, const std::string& message) {
  return R"~({"ERROR":{"command":")~" + command + R"~(","message":")~" + message + R"~("}})~";
}

// How often the stand-in's journal shows the running encoder (#1) handed `delay` as its
// redundancy delay (integer setting 3). One test proves a push is counted, so another
// can trust a count of 0.
int RedundancyDelayPushes(int delay) {
  // Whole lines are compared, so a delay of 32 does not match a push of 320 or one to another
  // encoder number.
  const std::string pushed = "SetIntSetting(#1, 3, " + std::to_string(delay) + ")";
  int count = 0;
  for (const std::string& line : StandinJournal())
    if (line == pushed) ++count;
  return count;
}

using ProcessJsonTest = ProcessingTest;

TEST_F(ProcessJsonTest, RepliesOfANewInstance) {
  // Some rules the rows settle: warnings follow the order of the settings, not of the request, so
  // quality.rtp comes before recovery.redundancy_delay. A set that succeeds reports a change even
  // when it read nothing or only drew warnings. A vu member, be it null or an object, fails the
  // whole set.
  const struct {
    std::string request;
    std::string reply;
    bool changed;
  } cases[] = {
      // Bad requests.
      {"", kBad, false},
      {"[1]", kBad, false},
      {"5", kBad, false},
      {"{}", kBad, false},
      {R"~({"get":null} x)~", kBad, false},
      {R"~({"get":null}{})~", kBad, false},
      {R"~({"get":nul})~", kBad, false},
      // A byte-order mark is skipped; whitespace around the root is fine. Only a whole
      // mark is: a text that begins with part of one is no JSON.
      {"\xEF\xBB\xBF{\"_ico\":null} \r\n\t", R"~({"_ico":""})~", false},
      {"\xEF{\"_ico\":null}", kBad, false},
      {"\xEF\xBB{\"_ico\":null}", kBad, false},
      {"\xBB\xBF{\"_ico\":null}", kBad, false},
      {"\xBF{\"_ico\":null}", kBad, false},
      // Names that are no command.
      {R"~({"GET":null})~", Error("GET", "unknown command"), false},
      {R"~({"Set":{}})~", Error("Set", "unknown command"), false},
      {R"~({"a\"b\\c":1})~", Error(R"~(a\"b\\c)~", "unknown command"), false},
      // Only the first member counts; the others come back as sent.
      {R"~({"_info":null,"get":null})~", R"~({"_info":)~" + kInfo + R"~(,"get":null})~", false},
      // "get" with selectors.
      {R"~({"get":null})~", R"~({"get":)~" + kAll + "}", false},
      {R"~({"get":{"settings":null}})~", R"~({"get":{"settings":)~" + kSettings + "}}", false},
      {R"~({"get":{"settings":{"quality":null}},"id":[1,"x",{"y":2.5}]})~",
       R"~({"get":{"settings":{"quality":{"bitrate":"320 kbit/s (standard)","version":"Version 4",)~"
       R"~("rtp":false}}},"id":[1,"x",{"y":2.5}]})~",
       false},
      {R"~({"get":{"vu":{"settings":{"recovery":null}}}})~",
       R"~({"get":{"vu":{"settings":{"recovery":{"limit_rate_vu":0}}}}})~", false},
      {R"~({"get":{}})~", R"~({"get":null})~", false},
      {R"~({"get":5})~",
       Error("get", "Invalid JSON syntax: waiting for an object but has Number (5)"), false},
      // Fixed answers, whatever the value.
      {R"~({"_info":1})~", R"~({"_info":)~" + kInfo + "}", false},
      {R"~({"_image":5})~", R"~({"_image":""})~", false},
      {R"~({"_ico":{"a":[1]}})~", R"~({"_ico":""})~", false},
      // "set": a null body reads nothing and succeeds; bad shapes fail as a whole.
      {R"~({"set":null})~", R"~({"OK":{"command":"set"}})~", true},
      {R"~({"set":{}})~", R"~({"OK":{"command":"set"}})~", true},
      {R"~({"set":5})~", Error("set", " JSON is not an object but Number (5)"), false},
      {R"~({"set":[]})~", Error("set", " JSON is not an object but Array ([])"), false},
      {R"~({"set":{"vu":null}})~", Error("set", ""), false},
      {R"~({"set":{"settings":{"quality":{"rtp":true}},"vu":{}}})~", Error("set", ""), false},
      // "set" with members that the reader rejects: each is one warning, the rest applies.
      {R"~({"set":{"settings":{"recovery":{"redundancy_delay":256,"redundancy_overhead":9},)~"
       R"~("quality":{"rtp":1}}}})~",
       R"~({"OK":{"command":"set","warnings":[" JSON is not a Bool but Number (1) in )~"
       R"~(settings.quality.rtp","JSON value 256: out of range[0,255] in )~"
       R"~(settings.recovery.redundancy_delay"]}})~",
       true},
      {R"~({"set":{"settings":{"targets":{"dests[3]":{"on":true}}}}})~",
       R"~({"OK":{"command":"set","warnings":["JSON bad index 3 in a vector of size 0 in )~"
       R"~(settings.targets.dests"]}})~",
       true},
      {R"~({"set":{"settings":{"recovery":{"redundancy_delay":32}}}})~",
       R"~({"OK":{"command":"set"}})~", true},
      // "change" of a new client: everything, then nothing.
      {R"~({"change":null})~", R"~({"change":)~" + kAll + "}", false},
      {R"~({"change":5})~",
       Error("change", "Invalid JSON syntax: waiting for an object but has Number (5)"), false},
  };
  for (const auto& c : cases) {
    // Each row gets a new instance and a new client, or the settings of one set and the record of
    // one change would show in the next row.
    processing = std::make_unique<CMpxProcessing>(false, parameters, kFrames);
    CJsonClientState client;
    // Starts as the opposite of what is expected, so the check fails if Ask leaves it untouched.
    bool changed = !c.changed;
    EXPECT_EQ(Ask(client, c.request, &changed), c.reply) << c.request;
    EXPECT_EQ(changed, c.changed) << c.request;
  }
}

TEST_F(ProcessJsonTest, SetAppliesWhatItAccepts) {
  bool changed = false;
  Ask(a,
      R"~({"set":{"settings":{"recovery":{"redundancy_delay":300,"redundancy_overhead":9,)~"
      R"~("keyframe_interval":0.26},"targets":{"dests":[{"port":1},{"port":70000},{"port":2}]}}}})~",
      &changed);
  EXPECT_TRUE(changed);
  CSettings settings;
  processing->CopySettings(settings);
  // 300 is outside 0 to 255, so the delay keeps its initial 64, while the overhead sent beside it
  // is taken.
  EXPECT_EQ(settings.recovery.redundancy_delay, 64);
  EXPECT_EQ(settings.recovery.redundancy_overhead, 9);
  EXPECT_EQ(settings.recovery.keyframe_interval, 0.3);
  ASSERT_EQ(settings.targets.dests.size(), 3u);
  EXPECT_EQ(settings.targets.dests[0].port, 1);
  // The refused port 70000 leaves its element at the default 8854. The element still counts, so
  // port 2 stays at index 2.
  EXPECT_EQ(settings.targets.dests[1].port, 8854);
  EXPECT_EQ(settings.targets.dests[2].port, 2);
}

TEST_F(ProcessJsonTest, FailedSetLeavesEverySettingAsItWas) {
  // Moves rtp away from its default, so the false in the failing request would show if it were
  // kept.
  Ask(a, R"~({"set":{"settings":{"quality":{"rtp":true}}}})~");
  CSettings before;
  processing->CopySettings(before);
  CProcessVars last_sent_before = a.last_sent;
  // The settings stand before the vu member that makes the request fail, yet neither the rtp value
  // nor the added destination may remain.
  EXPECT_EQ(Ask(a, R"~({"set":{"settings":{"quality":{"rtp":false,"version":"V5"},)~"
                   R"~("targets":{"dests":[{}]}},"vu":null}})~"),
            Error("set", ""));
  CSettings after;
  processing->CopySettings(after);
  EXPECT_EQ(after, before);
  EXPECT_EQ(a.last_sent, last_sent_before);
}

// Reads the request into the client's record, then fails: what a reference read would
// do if it ever disagreed with the live read that succeeded before it.
CJsonReport ReadThenRefuse(const JsonValue& value, CProcessVars& reference, JsonOptions options) {
  // The result of this read is not used. What matters is that the reference has taken in the new
  // values by the time the failure is returned, so that there is something to restore.
  ReadJson(value, reference, options);
  return CJsonReport::Failure("reference refused");
}

TEST_F(ProcessJsonTest, FailedReferenceReadRestoresSettingsAndTheClientsRecord) {
  Ask(a,
      R"~({"set":{"settings":{"targets":{"dests":[{"on":true,"host":"127.0.0.1","port":9}]}}}})~");
  StartEncoder();
  // Both clients take their full dump now, so that a later change can answer null if nothing
  // differs.
  Ask(a, R"~({"change":null})~");
  Ask(b, R"~({"change":null})~");
  CSettings before;
  processing->CopySettings(before);
  const CSettings a_before = a.last_sent.settings;
  // Drops the calls made so far, so the count below covers the failing set alone.
  qrnlTestClearJournal();
  LogCapture log(LL_VERB5);

  // The reader is not tied to the instance, so it is put back right after the one request that
  // needs it; otherwise later sets would be refused too.
  const ReferenceReader previous = SetReferenceReader(&ReadThenRefuse);
  bool changed = true;
  const std::string reply = Ask(
      a, R"~({"set":{"settings":{"recovery":{"redundancy_delay":32},"quality":{"rtp":true}}}})~",
      &changed);
  SetReferenceReader(previous);

  EXPECT_EQ(reply, Error("set", "reference refused"));
  EXPECT_FALSE(changed);
  CSettings after;
  processing->CopySettings(after);
  EXPECT_EQ(after, before);
  EXPECT_EQ(a.last_sent.settings, a_before);
  EXPECT_TRUE(
      log.Contains("CCloudProcessing::SetJSON for reference unexpected error:reference refused"));
  EXPECT_TRUE(log.Contains("SetJSON setting back already made changes because error"));
  // The stage applied the restored settings only.
  EXPECT_EQ(RedundancyDelayPushes(32), 0);
  // Nothing changed, so neither client hears of anything.
  EXPECT_EQ(Ask(a, R"~({"change":{"settings":null}})~"), R"~({"change":null})~");
  EXPECT_EQ(Ask(b, R"~({"change":{"settings":null}})~"), R"~({"change":null})~");
}

TEST_F(ProcessJsonTest, FirstChangeIsCompleteAndTheSecondEmpty) {
  EXPECT_EQ(Ask(a, R"~({"change":null})~"), R"~({"change":)~" + kAll + "}");
  // The complete answer clears the flag, which lets the next request compare against the record
  // and find nothing.
  EXPECT_FALSE(a.full_dump);
  EXPECT_EQ(Ask(a, R"~({"change":null})~"), R"~({"change":null})~");
  // A selector limits the full dump of a new client as it limits "get".
  EXPECT_EQ(Ask(b, R"~({"change":{"settings":{"targets":null}}})~"),
            R"~({"change":{"settings":{"targets":{"dests":[]}}}})~");
}

TEST_F(ProcessJsonTest, ASetShowsInOtherClientsChangesOnly) {
  Ask(a, R"~({"change":null})~");
  Ask(b, R"~({"change":null})~");
  bool changed = false;
  EXPECT_EQ(Ask(a,
                R"~({"set":{"settings":{"recovery":{"redundancy_delay":32},)~"
                R"~("targets":{"dests":[{"on":false,"host":"h1"},{"host":"h2","port":9}]}}}})~",
                &changed),
            R"~({"OK":{"command":"set"}})~");
  EXPECT_TRUE(changed);
  // Lets the cached status expire, so that the next reply includes the vu values that follow from
  // the set.
  clock.Advance(kRefreshGapNs);
  // The new settings are missing from this reply because the set already brought them into a's own
  // record. What remains is status: limit_rate_vu went from 0 to 460, and dest_status now has an
  // entry for each of the two destinations.
  EXPECT_EQ(
      Ask(a, R"~({"change":null})~"),
      R"~({"change":{"vu":{"settings":{"recovery":{"limit_rate_vu":460},"targets":{"dest_status":[)~"
      R"~({"error":false,"error_string":""},)~"
      R"~({"error":false,"error_string":""}]}}}}})~");
  // In b's record the list is still empty. As the lengths differ, both elements are sent whole,
  // with defaults such as port 8854 and ttl 8.
  EXPECT_EQ(Ask(b, R"~({"change":{"settings":null}})~"),
            R"~({"change":{"settings":{"recovery":{"redundancy_delay":32},"targets":{"dests":[)~"
            R"~({"on":false,"host":"h1","port":8854,"qos":true,"iface":"","ttl":8,"descr":""},)~"
            R"~({"on":false,"host":"h2","port":9,"qos":true,"iface":"","ttl":8,"descr":""}]}}}})~");
  EXPECT_EQ(Ask(b, R"~({"change":{"settings":null}})~"), R"~({"change":null})~");
}

TEST_F(ProcessJsonTest, FailedChangeMakesTheNextChangeComplete) {
  Ask(a, R"~({"change":null})~");
  // Client b makes the change, so a's record is behind and a's next request has a difference to
  // find.
  Ask(b, R"~({"set":{"settings":{"recovery":{"redundancy_delay":32}}}})~");
  // The settings part is compared (and A's record moved on) before "vu" fails.
  EXPECT_EQ(Ask(a, R"~({"change":{"settings":null,"vu":5}})~"),
            Error("change", "Invalid JSON syntax: waiting for an object but has Number (5) in vu"));
  // The record already holds the new delay, but the error reply did not deliver it. Without this
  // flag the next comparison would find no difference and a would never learn of it.
  EXPECT_TRUE(a.full_dump);
  const std::string reply = Ask(a, R"~({"change":null})~");
  EXPECT_NE(reply.find(R"~("redundancy_delay":32)~"), std::string::npos) << reply;
  // lib_version has not changed since a's first dump, so its presence shows that the answer is
  // complete.
  EXPECT_NE(reply.find(R"~("lib_version":"1.0.0-standin")~"), std::string::npos) << reply;
  EXPECT_EQ(Ask(a, R"~({"change":null})~"), R"~({"change":null})~");
}

TEST_F(ProcessJsonTest, VarsXmlIsOneJsonString) {
  const std::string reply = Ask(a, R"~({"_vars_xml":null,"n":1})~");
  JsonDocument document;
  document.Parse(reply.c_str(), reply.size());
  ASSERT_FALSE(document.HasParseError()) << reply;
  ASSERT_TRUE(document["_vars_xml"].IsString());
  EXPECT_EQ(std::string(document["_vars_xml"].GetString(), document["_vars_xml"].GetStringLength()),
            GetVarsXML());
  EXPECT_EQ(document["n"].GetInt(), 1);
  EXPECT_EQ(reply.find('\n'), std::string::npos);  // line feeds come out escaped
}

TEST_F(ProcessJsonTest, BadRequestIsLoggedWithItsText) {
  // At LL_VERB3 each bad request gives two lines, the reason and the text. The second request is
  // valid JSON, so its reason concerns the kind of root and is not a syntax error.
  LogCapture log(LL_VERB3);
  Ask(a, R"~({"get":null,})~");
  Ask(a, "[]");
  EXPECT_EQ(log.Texts(), (std::vector<std::string>{
                             " ProcessJson parse error: Missing a name for object member.",
                             R"~(  message was: {"get":null,})~",
                             " ProcessJson parse error: not a non-empty JSON object",
                             "  message was: []",
                         }));
}

TEST_F(ProcessJsonTest, NestingPastTheCapIsRefusedAndTheCapFitsASmallStack) {
  // Parsing, reading, answering and freeing recurse once per level of the document,
  // on a client thread whose stack may be as small as 1 MiB.
  auto nested = [](const std::string& head, int depth) {  // the root object is the first level
    // The braces in head count as levels too. With the two braces of the deep_settings head, 256
    // levels leave 254 square brackets to open.
    const int open = depth - static_cast<int>(std::count(head.begin(), head.end(), '{'));
    return head + std::string(open, '[') + std::string(open, ']') +
           std::string(std::count(head.begin(), head.end(), '{'), '}');
  };
  // An escaped quote and an escaped backslash: neither ends its string early.
  const std::string brackets_in_strings = R"~({"_ico":"\")~" + std::string(1000, '[') +
                                          R"~(","x":"\\)~" + std::string(1000, '{') + R"~("})~";
  // This request is exactly at the cap. Its head is 19 characters long, so substr(19, 2 * 254)
  // below picks out the 254 opening and 254 closing brackets that the warning quotes.
  const std::string deep_settings = nested(R"~({"set":{"settings":)~", 256);
  // 256 levels pass and 257 fail, and 300,000 must be refused without using up the stack. Brackets
  // inside strings do not count as levels.
  const struct {
    std::string request;
    std::string reply;
  } cases[] = {
      {nested(R"~({"_ico":)~", 256), R"~({"_ico":""})~"},
      // Read, refused member by member, and answered with the refused value's text.
      {deep_settings, R"~({"OK":{"command":"set","warnings":[" JSON is not an object but Array ()~" +
                          deep_settings.substr(19, 2 * 254) + R"~() in settings"]}})~"},
      {nested(R"~({"_ico":)~", 257), kBad},
      {nested(R"~({"_ico":)~", 300'000), kBad},
      {brackets_in_strings, R"~({"_ico":"","x":"\\)~" + std::string(1000, '{') + R"~("})~"},
      // The text ends at its first NUL, so nothing after it counts.
      {R"~({"_ico":1})~" + std::string(1, '\0') + std::string(300, '['), R"~({"_ico":""})~"},
      {"]" + std::string(300, '['), kBad},
  };
  LogCapture log(LL_WARN);
  // The whole exchange runs on the 1 MiB stack, so recursion that needs more at the cap would
  // crash the test.
  RunOnSmallStack(kOneMiB, [&] {
    for (const auto& c : cases) EXPECT_EQ(Ask(a, c.request), c.reply) << c.request.substr(0, 40);
  });
  // The first two lines come from the requests of 257 and 300,000 levels. The last request has 300
  // opening brackets, but its leading ] makes it an invalid value before any nesting counts.
  EXPECT_EQ(log.Texts(), (std::vector<std::string>{
                             " ProcessJson parse error: Nesting deeper than 256 levels.",
                             " ProcessJson parse error: Nesting deeper than 256 levels.",
                             " ProcessJson parse error: Invalid value.",
                         }));
}

TEST_F(ProcessJsonTest, RequestEndsAtItsFirstNul) {
  // The length 18 is 10 bytes of JSON, the NUL and 7 bytes after it. Without it the string would
  // be built only up to the NUL, and the test would prove nothing.
  EXPECT_EQ(Ask(a, std::string("{\"_ico\":1}\0garbage", 18)), R"~({"_ico":""})~");
}

TEST_F(ProcessJsonTest, StatusIsRefreshedAtMostEvery16Ms) {
  const std::string inactive = R"~({"get":{"vu":{"settings":{"quality":{"active":false}}}}})~";
  const std::string active = R"~({"get":{"vu":{"settings":{"quality":{"active":true}}}}})~";
  const std::string ask = R"~({"get":{"vu":{"settings":{"quality":{"active":null}}}}})~";
  Ask(a, R"~({"set":{"settings":{"targets":{"dests":[{"on":true,"host":"127.0.0.1"}]}}}})~");
  // By this read the status is cached at the clock's present time, and the waits below are counted
  // from there.
  EXPECT_EQ(Ask(a, ask), inactive);
  StartEncoder();
  clock.Advance(kRefreshGapNs - 1);
  EXPECT_EQ(Ask(a, ask), inactive);  // 15,999,999 ns: the earlier status stands
  // Now exactly 16,000,000 ns have passed, and reaching the gap is enough for a refresh.
  clock.Advance(1);
  EXPECT_EQ(Ask(a, ask), active);
}

TEST_F(ProcessJsonTest, SetReachesTheRunningEncoder) {
  Ask(a,
      R"~({"set":{"settings":{"targets":{"dests":[{"on":true,"host":"127.0.0.1","port":9}]}}}})~");
  StartEncoder();
  qrnlTestClearJournal();
  bool changed = false;
  EXPECT_EQ(Ask(a, R"~({"set":{"settings":{"recovery":{"redundancy_delay":32}}}})~", &changed),
            R"~({"OK":{"command":"set"}})~");
  EXPECT_TRUE(changed);
  // The push is in the journal by the time Ask has returned, and the new value is handed over just
  // once.
  EXPECT_EQ(RedundancyDelayPushes(32), 1);
}

}  // namespace
