/*
 * Checks the writer that reports only what differs between current variables and a reference, and
 * then brings the reference up to date. Most tests go through Changes, which feeds a JSON target
 * to WriteJsonChanges and returns the resulting text or the failure. Since each call updates the
 * reference, the order of calls within a test matters: a repeated call normally has nothing left
 * to report. With kJsonSelect the target is also a pattern that limits what is compared.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "json_test_util.h"
#include "settings/json_changes.h"

namespace {

// Runs the change writer on a parsed target; "FAIL: <text> | <target>" on failure.
std::string Changes(const std::string& target_json, const CProcessVars& current,
                    CProcessVars& reference, JsonOptions options) {
  return Outcome(target_json, [&](JsonValue& target) {
    return WriteJsonChanges(target, current, reference, options);
  });
}

// The dests differ only in host, h0, h1 and so on, and keep their defaults elsewhere, so the
// expected texts can tell them apart.
CProcessVars WithDests(int count) {
  CProcessVars vars;
  vars.settings.targets.dests.resize(count);
  for (int i = 0; i < count; ++i) vars.settings.targets.dests[i].host = "h" + std::to_string(i);
  return vars;
}

TEST(JsonChanges, NothingChangedGivesNull) {
  CProcessVars current = WithDests(2);
  CProcessVars reference = current;
  for (JsonOptions options : {0u, 1u, 4u})
    EXPECT_EQ(Changes("null", current, reference, options), "null");
  // An empty object target also ends as null when there is nothing to report.
  EXPECT_EQ(Changes("{}", current, reference, 1), "null");
  EXPECT_EQ(reference, current);
}

TEST(JsonChanges, ChangedMembersAreWrittenOnceAndTheReferenceFollows) {
  CProcessVars reference;
  CProcessVars current;
  current.settings.quality.bitrate = 330;
  // Written as 0.2 but stored as 0.25, so the checks below can tell which of the two the reference
  // received.
  current.settings.recovery.keyframe_interval = 0.25;
  current.vu.quality.status = 5;
  current.vu.quality.lib_version = "2.0";
  current.vu.targets.ifaces = {"eth0"};
  EXPECT_EQ(
      Changes("null", current, reference, 1),
      R"({"settings":{"quality":{"bitrate":""},"recovery":{"keyframe_interval":0.2}},)"
      R"("vu":{"settings":{"quality":{"status":"","lib_version":"2.0"},"targets":{"ifaces":["eth0"]}}}})");
  // The reference holds the unrounded value, so a second call reports nothing.
  EXPECT_EQ(reference.settings.recovery.keyframe_interval, 0.25);
  EXPECT_EQ(reference, current);
  EXPECT_EQ(Changes("null", current, reference, 1), "null");
}

// A change in one element, here the ttl of the second, puts all elements in the output. A receiver
// can therefore replace its list without matching elements up.
TEST(JsonChanges, ListsAreWrittenWhole) {
  CProcessVars current = WithDests(3);
  CProcessVars reference = current;
  current.settings.targets.dests[1].ttl = 9;
  const std::string dest0 =
      R"({"on":false,"host":"h0","port":8854,"qos":true,"iface":"","ttl":8,"descr":""})";
  const std::string dest1 =
      R"({"on":false,"host":"h1","port":8854,"qos":true,"iface":"","ttl":9,"descr":""})";
  const std::string dest2 =
      R"({"on":false,"host":"h2","port":8854,"qos":true,"iface":"","ttl":8,"descr":""})";
  EXPECT_EQ(Changes("null", current, reference, 1),
            R"({"settings":{"targets":{"dests":[)" + dest0 + "," + dest1 + "," + dest2 + "]}}}");

  current.settings.targets.dests.pop_back();
  EXPECT_EQ(Changes("null", current, reference, 1),
            R"({"settings":{"targets":{"dests":[)" + dest0 + "," + dest1 + "]}}}");
  // A list that became empty is written as [], which sets it apart from an unchanged list, which
  // is left out.
  current.settings.targets.dests.clear();
  EXPECT_EQ(Changes("null", current, reference, 1), R"({"settings":{"targets":{"dests":[]}}})");

  // The same elements in another order are a change.
  CProcessVars swapped = WithDests(2);
  CProcessVars swapped_reference = swapped;
  std::swap(swapped.settings.targets.dests[0], swapped.settings.targets.dests[1]);
  EXPECT_NE(Changes("null", swapped, swapped_reference, 1), "null");

  CProcessVars states;
  CProcessVars states_reference;
  states.vu.targets.dest_status = {{true, "x"}};
  EXPECT_EQ(
      Changes("null", states, states_reference, 1),
      R"({"vu":{"settings":{"targets":{"dest_status":[{"error":true,"error_string":"x"}]}}}})");
}

// A null in the pattern asks for every change below that name, while an object narrows the request
// to its members. Objects left without members are dropped as well: asking only for the unchanged
// bitrate removes quality and settings too. For lists, dests[-1] means the whole list and keeps
// that spelling in the result, while other indexes fail with the target left as it was.
TEST(JsonChanges, SelectionPatterns) {
  // These fields differ from a default reference, while bitrate is left alone to serve as the
  // unchanged member in the cases.
  CProcessVars current = WithDests(1);
  current.settings.quality.version = 5;
  current.settings.quality.rtp = true;
  current.settings.recovery.redundancy_delay = 1;
  current.vu.quality.active = true;
  struct Case {
    const char* target;
    const char* result;
  } cases[] = {
      {R"({"settings":null})",
       R"({"settings":{"quality":{"version":"Version 5","rtp":true},"recovery":{"redundancy_delay":1},)"
       R"("targets":{"dests":[{"on":false,"host":"h0","port":8854,"qos":true,"iface":"","ttl":8,"descr":""}]}}})"},
      // Unchanged leaves disappear; removing "bitrate" moves the last member, "rtp", into its
      // place.
      {R"({"settings":{"quality":{"bitrate":null,"version":null,"rtp":null}}})",
       R"({"settings":{"quality":{"rtp":true,"version":"Version 5"}}})"},
      {R"({"settings":{"quality":{"bitrate":null}},"vu":{"settings":{"quality":{"active":null}}}})",
       R"({"vu":{"settings":{"quality":{"active":true}}}})"},
      // An unchanged member whose pattern is not null keeps the pattern.
      {R"({"settings":{"quality":{"bitrate":0,"rtp":0}}})",
       R"({"settings":{"quality":{"bitrate":0,"rtp":true}}})"},
      {R"({"settings":{"targets":{"dests":[]}}})",
       R"({"settings":{"targets":{"dests":[{"on":false,"host":"h0","port":8854,"qos":true,"iface":"","ttl":8,"descr":""}]}}})"},
      {R"({"settings":{"targets":{"dests[-1]":null}}})",
       R"({"settings":{"targets":{"dests[-1]":[{"on":false,"host":"h0","port":8854,"qos":true,"iface":"","ttl":8,"descr":""}]}}})"},
      {R"({"settings":{"targets":{"dests[0]":null}}})",
       R"(FAIL: Indexing is not possible for checking changes in settings.targets | {"settings":{"targets":{"dests[0]":null}}})"},
      {R"({"settings":{"targets":{"dests[-2]":null}}})",
       R"(FAIL: Indexing is not possible for checking changes in settings.targets | {"settings":{"targets":{"dests[-2]":null}}})"},
      {R"({"vu":{"settings":{"targets":{"ifaces[0]":null}}}})",
       R"(FAIL: Indexing is not possible for checking changes in vu.settings.targets | {"vu":{"settings":{"targets":{"ifaces[0]":null}}}})"},
      {"5", "FAIL: Invalid JSON syntax: waiting for an object but has Number (5) | 5"},
      {R"({"settings":5})",
       R"(FAIL: Invalid JSON syntax: waiting for an object but has Number (5) in settings | {"settings":5})"},
      {R"({"vu":{"settings":{"quality":[]}}})",
       R"(FAIL: Invalid JSON syntax: waiting for an object but has Array ([]) in vu.settings.quality | {"vu":{"settings":{"quality":[]}}})"},
  };
  for (const Case& c : cases) {
    // A new reference for each case, because the call before has already updated its own.
    CProcessVars reference;
    EXPECT_EQ(Changes(c.target, current, reference, kJsonSelect), c.result) << c.target;
  }
}

TEST(JsonChanges, SelectionRefreshesOnlyWhatItNames) {
  CProcessVars current;
  current.settings.quality.rtp = true;
  // Differs from the reference too but is not named by the first pattern, so it must stay pending
  // there.
  current.vu.quality.error = true;
  CProcessVars reference;
  EXPECT_EQ(Changes(R"({"settings":null})", current, reference, kJsonSelect),
            R"({"settings":{"quality":{"rtp":true}}})");
  EXPECT_TRUE(reference.settings.quality.rtp);
  EXPECT_FALSE(reference.vu.quality.error);
  // Later calls still report what was not asked for.
  EXPECT_EQ(Changes("null", current, reference, kJsonSelect),
            R"({"vu":{"settings":{"quality":{"error":true}}}})");
}

// The settings part is handled before the failure in vu, so it has been written to the target and
// taken over by the reference. The rtp change will not be reported again, even if the caller
// discards the target of the failed call.
TEST(JsonChanges, FailureKeepsWhatWasComparedBefore) {
  CProcessVars current;
  current.settings.quality.rtp = true;
  current.vu.quality.error = true;
  CProcessVars reference;
  EXPECT_EQ(Changes(R"({"settings":null,"vu":5})", current, reference, kJsonSelect),
            R"(FAIL: Invalid JSON syntax: waiting for an object but has Number (5) in vu | )"
            R"({"settings":{"quality":{"rtp":true}},"vu":5})");
  EXPECT_TRUE(reference.settings.quality.rtp);
  EXPECT_FALSE(reference.vu.quality.error);
}

// Level fields take part only when kJsonMeters is set. Without it they are neither written nor
// copied to the reference, so their differences are kept for a later call that asks for them.
TEST(JsonChanges, MetersOnlyWithTheirBit) {
  CProcessVars current;
  CProcessVars reference;
  // Both levels round to 5.0 when written, yet the change is reported, which shows that the
  // unrounded values are compared.
  current.vu.quality.pilot_level = 5.001;
  reference.vu.quality.pilot_level = 5.002;
  current.vu.quality.peak_level.pk = 1.0;
  EXPECT_EQ(Changes("null", current, reference, 1), "null");
  EXPECT_EQ(reference.vu.quality.pilot_level, 5.002);

  EXPECT_EQ(Changes("null", current, reference, kJsonMeters),
            R"({"vu":{"settings":{"quality":{"peak_level":{"pk":1.0},"pilot_level":5.0}}}})");
  EXPECT_EQ(Changes("null", current, reference, kJsonMeters), "null");

  // NaN is unequal even to itself, so it is reported on the second call too, although nothing
  // changed in between. JSON has no NaN, and the number 888880000.0 is written in its place.
  current.vu.quality.rds_level = std::numeric_limits<double>::quiet_NaN();
  for (int call = 0; call < 2; ++call)
    EXPECT_EQ(Changes("null", current, reference, kJsonMeters),
              R"({"vu":{"settings":{"quality":{"rds_level":888880000.0}}}})");
}

TEST(JsonChanges, ScalarOverloadsCompareAndPlace) {
  std::int64_t big_reference = 0;
  std::string text_reference = "a";
  JsonValue target;
  // 1 shifted left by 40 is 1099511627776, which would not survive a detour through 32 bits. The
  // target starts as null and becomes an object when this member is placed.
  EXPECT_TRUE(WriteJsonChanges(target, 0, "big", std::int64_t{1} << 40, big_reference).ok);
  EXPECT_TRUE(WriteJsonChanges(target, 0, "text", std::string("a"), text_reference).ok);
  EXPECT_EQ(Compact(target), R"({"big":1099511627776})");
  EXPECT_EQ(big_reference, std::int64_t{1} << 40);
  // Without selection an unchanged member present in the target is removed.
  EXPECT_TRUE(WriteJsonChanges(target, 0, "big", std::int64_t{1} << 40, big_reference).ok);
  EXPECT_EQ(Compact(target), "{}");
}

TEST(JsonChanges, MakeDifferentTextAppendsMark) {
  std::string result = "old";
  // The length 4 counts the embedded NUL, so the text is not cut after "ab". Any former content of
  // result is replaced, and the added mark makes the result one character longer than the input
  // and thus different from it.
  MakeDifferentText("ab\0c", 4, result);
  EXPECT_EQ(result, std::string("ab\0c!", 5));
}

}  // namespace
