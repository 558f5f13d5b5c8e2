/*
 * Checks the lookup of an object member either by its plain name or by that name followed by an
 * index in square brackets. A table of JSON objects runs through Find, which uses the const
 * overload and returns the matched name with its index; a separate test covers the mutable
 * overload.
 */
#include <gtest/gtest.h>

#include <string>

#include "json_test_util.h"
#include "settings/indexed_member.h"

namespace {

// The name of the member found ("" when none) and its index.
std::pair<std::string, std::int64_t> Find(const char* json) {
  JsonDocument object = ParseJson(json);
  auto [it, index] = FindIndexedMember(static_cast<const JsonValue&>(object), "dests");
  // The end iterator must not be dereferenced, so a missing member becomes an empty name here.
  std::string name = it == object.MemberEnd() ? "" : it->name.GetString();
  return {name, index};
}

// The plain name wins wherever it stands; otherwise the first member with a readable index does.
// Index -1 is returned for a plain name, for no match and for [-1], so only the name tells them
// apart. An index beyond 64 bits is skipped: 9223372036854775808 is passed over and dests[2] is
// found. Text after the number does not matter.
TEST(IndexedMember, FindsPlainThenFirstIndexedMember) {
  struct Case {
    const char* json;
    const char* name;
    std::int64_t index;
  } cases[] = {
      {R"({"dests[1]":0,"dests":0})", "dests", -1},
      {R"({"dests":0,"dests[1]":0})", "dests", -1},
      {R"({"x":0,"dests[1]":0,"dests[0]":0})", "dests[1]", 1},
      {R"({"dests[ 7]":0})", "dests[ 7]", 7},
      {R"({"dests[\t+2]":0})", "dests[\t+2]", 2},
      {R"({"dests[-1]":0})", "dests[-1]", -1},
      {R"({"dests[3":0})", "dests[3", 3},
      {R"({"dests[3]x":0})", "dests[3]x", 3},
      {R"({"dests[9223372036854775807]":0})", "dests[9223372036854775807]", INT64_MAX},
      {R"({"dests[-9223372036854775808]":0})", "dests[-9223372036854775808]", INT64_MIN},
      {R"({"dests[x]":0,"destsX":0,"dests [1]":0,"dest[1]":0,"dests[]":0,"dests[+ 1]":0})", "", -1},
      {R"({"dests[9223372036854775808]":0,"dests[2]":0})", "dests[2]", 2},
      {R"({"dests[99999999999999999999]":0})", "", -1},
      {R"({"Dests":0})", "", -1},
      {"{}", "", -1},
  };
  for (const Case& c : cases) {
    auto [name, index] = Find(c.json);
    EXPECT_EQ(name, c.name) << c.json;
    EXPECT_EQ(index, c.index) << c.json;
  }
}

TEST(IndexedMember, MutableLookupGivesAWritableMember) {
  JsonDocument object = ParseJson(R"({"a":1,"dests[0]":null})");
  auto [it, index] = FindIndexedMember(static_cast<JsonValue&>(object), "dests");
  ASSERT_NE(it, object.MemberEnd());
  EXPECT_EQ(index, 0);
  // Writing through the iterator changes the object itself, which the next check shows in its
  // text.
  it->value.SetInt(5);
  EXPECT_EQ(Compact(object), R"({"a":1,"dests[0]":5})");
}

}  // namespace
