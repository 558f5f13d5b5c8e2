/*
 * Checks the helpers that work on whole JSON values: merging one into another, extracting the
 * difference from a reference, and testing for equality, for equal shape and for a member. Most
 * tests are tables of JSON texts that are parsed, passed to the helper and compared as compact
 * text. JsonMerge and JsonCompare change a value they are given, so those tests also check what is
 * left in it.
 */
#include <gtest/gtest.h>

#include <string>

#include "json_test_util.h"
#include "settings/json_merge.h"

namespace {

// With kJsonMergeObjects, two objects are merged level by level: existing members keep their place
// and new ones go to the end. Any other pairing, arrays included, is replaced whole by the source,
// and without the option objects are too. A null in the source is stored as null and does not
// delete the member.
TEST(JsonMerge, ReplacesOrMergesMemberByMember) {
  struct Case {
    const char* target;
    const char* source;
    JsonOptions options;
    const char* result;
  } cases[] = {
      {R"({"a":1,"b":{"x":1,"y":2}})", R"({"b":{"y":3,"z":4},"c":[1]})", kJsonMergeObjects,
       R"({"a":1,"b":{"x":1,"y":3,"z":4},"c":[1]})"},
      {R"({"a":1,"b":{"x":1,"y":2}})", R"({"b":{"y":3,"z":4},"c":[1]})", 0,
       R"({"b":{"y":3,"z":4},"c":[1]})"},
      {"null", R"({"a":1})", kJsonMergeObjects, R"({"a":1})"},
      {"[1,2]", R"({"a":1})", kJsonMergeObjects, R"({"a":1})"},
      {"7", R"({"a":1})", kJsonMergeObjects, R"({"a":1})"},
      {R"({"a":1})", "[2]", kJsonMergeObjects, "[2]"},
      {R"({"a":5})", R"({"a":null})", kJsonMergeObjects, R"({"a":null})"},
      {"[1,2,3]", "[1]", kJsonMergeObjects, "[1]"},
      {R"({"a":{"x":1}})", R"({"a":[1]})", kJsonMergeObjects, R"({"a":[1]})"},
      {R"({"a":"x"})", R"({"a":{"y":2}})", kJsonMergeObjects, R"({"a":{"y":2}})"},
      {R"({"a":1})", "{}", kJsonMergeObjects, R"({"a":1})"},
      {R"({"a":1})", "{}", 0, "{}"},
  };
  for (const Case& c : cases) {
    JsonDocument target = ParseJson(c.target);
    // The parsed source is a temporary that is gone after this statement, so the target printed
    // below must not depend on its storage.
    CJsonReport report = JsonMerge(ParseJson(c.source), target, c.options);
    EXPECT_TRUE(report.ok && report.ignored.empty() && report.path.empty());
    EXPECT_EQ(Compact(target), c.result) << c.target << " <- " << c.source;
  }
}

TEST(JsonMerge, CopiesKeepConstantStringsAsReferences) {
  // Static because the merged target keeps pointing at these characters instead of copying them.
  static const char kText[] = "constant";
  JsonValue source(rapidjson::kObjectType);
  JsonAllocator allocator;
  source.AddMember(JsonValue(rapidjson::StringRef("k")), JsonValue(rapidjson::StringRef(kText)),
                   allocator);
  JsonValue target;
  JsonMerge(source, target, 0);
  // Comparing two char pointers checks the address, not the text, which is how the test sees that
  // no copy was made.
  EXPECT_EQ(target["k"].GetString(), kText);
  JsonDocument copied_text = ParseJson(R"({"k":"owned"})");
  JsonMerge(copied_text, target, 0);
  // A string owned by its document must get storage of its own in the target, so here the
  // addresses have to differ.
  EXPECT_NE(target["k"].GetString(), copied_text["k"].GetString());
  EXPECT_EQ(Compact(target), R"({"k":"owned"})");
}

// The difference holds members of now that are new or changed, and the reference ends up equal to
// now. With b going from 3 to 2 and c missing from now, the difference is only {"b":2}, while c
// silently leaves the reference. Arrays are reported whole, and a null member counts the same as a
// missing one.
TEST(JsonCompare, DifferenceAndReferenceUpdate) {
  struct Case {
    const char* now;
    const char* reference;
    const char* difference;
    const char* reference_after;
  } cases[] = {
      {R"({"a":1,"b":2})", R"({"a":1,"b":3,"c":4})", R"({"b":2})", R"({"a":1,"b":2})"},
      {"{}", R"({"a":1})", "null", "{}"},
      {R"({"a":null})", "{}", "null", R"({"a":null})"},
      {R"({"a":{}})", "{}", R"({"a":{}})", R"({"a":{}})"},
      {R"({"a":{}})", R"({"a":1})", "null", R"({"a":{}})"},
      {"5", R"("x")", "5", "5"},
      {"[1,2]", "[1,3]", "[1,2]", "[1,2]"},
      {R"({"a":{"x":1,"y":[1]}})", R"({"a":{"x":1,"y":[2]}})", R"({"a":{"y":[1]}})",
       R"({"a":{"x":1,"y":[1]}})"},
      {R"({"a":1})", "[1]", R"({"a":1})", R"({"a":1})"},
      {"true", "false", "true", "true"},
  };
  for (const Case& c : cases) {
    JsonValue difference;
    JsonDocument reference = ParseJson(c.reference);
    EXPECT_TRUE(JsonCompare(difference, ParseJson(c.now), reference, 0).ok);
    EXPECT_EQ(Compact(difference), c.difference) << c.now << " vs " << c.reference;
    EXPECT_EQ(Compact(reference), c.reference_after) << c.now << " vs " << c.reference;
  }
}

TEST(JsonCompare, EqualValuesLeaveBothUntouched) {
  struct Case {
    const char* now;
    const char* reference;
  } cases[] = {
      {R"({"a":1,"b":2})", R"({"b":2,"a":1})"},
      {"1", "1.0"},
      {"[1,[2]]", "[1,[2]]"},
      {"null", "null"},
      {R"("x")", R"("x")"},
  };
  for (const Case& c : cases) {
    // Starts at 7 rather than null, so that even a reset to null would be noticed.
    JsonValue difference(7);
    JsonDocument reference = ParseJson(c.reference);
    const std::string before = Compact(reference);
    JsonCompare(difference, ParseJson(c.now), reference, 0);
    EXPECT_EQ(Compact(difference), "7") << c.now;
    // The reference keeps its own member order and number form: 1.0 is not rewritten as 1.
    EXPECT_EQ(Compact(reference), before) << c.now;
  }
  // Built directly, since standard JSON text cannot express NaN.
  JsonValue nan_now(std::numeric_limits<double>::quiet_NaN());
  JsonValue nan_reference(std::numeric_limits<double>::quiet_NaN());
  EXPECT_FALSE(JsonEqual(nan_now, nan_reference));
  // Both numbers have the same 64 bits, so a comparison that ignored the sign would wrongly call
  // them equal.
  EXPECT_FALSE(JsonEqual(ParseJson("-1"), ParseJson("18446744073709551615")));
  EXPECT_TRUE(JsonEqual(ParseJson("18446744073709551615"), ParseJson("18446744073709551615")));
}

// Parsed text may repeat a member name; each occurrence matches the same occurrence
// on the other side, so every value equals itself and a copy of itself.
TEST(JsonEqual, RepeatedMemberNamesMatchByOccurrence) {
  const struct {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {R"({"x":1,"x":2})", R"({"x":1,"x":2})", true},
      {R"({"x":1,"y":0,"x":2})", R"({"y":0,"x":1,"x":2})", true},
      {R"({"a":{"x":[],"x":{}}})", R"({"a":{"x":[],"x":{}}})", true},
      {R"({"x":1,"x":2})", R"({"x":2,"x":1})", false},
      {R"({"x":1,"x":2})", R"({"x":1,"y":2})", false},
      {R"({"x":1,"x":1})", R"({"x":1,"z":1})", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(JsonEqual(ParseJson(c.a), ParseJson(c.b)), c.equal) << c.a << " " << c.b;
    // Checked in both directions because a one-sided search could miss a difference: each x in
    // {"x":1,"x":1} finds an x in {"x":1,"z":1}, but z has no partner.
    EXPECT_EQ(JsonEqual(ParseJson(c.b), ParseJson(c.a)), c.equal) << c.b << " " << c.a;
    JsonDocument a = ParseJson(c.a);
    EXPECT_TRUE(JsonEqual(a, a)) << c.a;
  }
}

// Objects need the same member names, in any order, with matching shapes below, while the contents
// and length of arrays do not count. RapidJSON gives true and false separate types, so they differ
// in shape although 1 and 2 do not.
TEST(JsonSameShape, TypesAndMemberNamesDecide) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"1", "2", true},
      {R"("a")", R"("bc")", true},
      {"[1]", "[1,2,3]", true},
      {"{}", "{}", true},
      {R"({"a":{"x":1},"b":[]})", R"({"b":[7],"a":{"x":2}})", true},
      {"true", "false", false},
      {"1", R"("1")", false},
      {R"({"a":1})", R"({"b":1})", false},
      {R"({"a":1})", R"({"a":1,"b":2})", false},
      {R"({"a":{"x":1}})", R"({"a":{"x":"text"}})", false},
      {"null", "{}", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(JsonSameShape(ParseJson(c.a), ParseJson(c.b)), c.same) << c.a << " " << c.b;
}

TEST(JsonMemberOrNull, FirstMemberOrTheSharedNull) {
  // The reference may outlive the parsed temporary because a failed lookup returns a shared null
  // that belongs to no document.
  const JsonValue& shared = JsonMemberOrNull(ParseJson("[1]"), "a");
  EXPECT_TRUE(shared.IsNull());
  EXPECT_EQ(&JsonMemberOrNull(ParseJson("null"), "a"), &shared);
  EXPECT_EQ(&JsonMemberOrNull(ParseJson(R"({"b":1})"), "a"), &shared);
  // Held in a variable because a member that is found lives inside its document. Of two members
  // with the same name the first is returned.
  JsonDocument twice = ParseJson(R"({"a":1,"a":2})");
  EXPECT_EQ(JsonMemberOrNull(twice, "a").GetInt(), 1);
}

}  // namespace
