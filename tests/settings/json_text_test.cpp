/*
 * Pins the exact text that JSON values turn into: type-prefixed message text, compact and pretty
 * layout, number formatting and string quoting. The tests share no state; most hold a table of
 * input and expected text and compare the whole result, so a changed digit, blank or escape fails.
 * Non-finite numbers are the exception: there only the writer's refusal counts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "json_test_util.h"
#include "settings/json_text.h"

namespace {

TEST(JsonText, JsonToTextNamesTypeAndPrintsCompactJson) {
  struct Case {
    const char* json;
    const char* text;
  } cases[] = {
      {"null", "Null (null)"},       {"true", "True (true)"},
      {"false", "False (false)"},    {"5", "Number (5)"},
      {"2.5", "Number (2.5)"},       {"{}", "Object ({})"},
      {"[1, 2]", "Array ([1,2])"},   {R"({ "a" : "x" })", R"(Object ({"a":"x"}))"},
      {R"("x")", R"(String ("x"))"},
  };
  for (const Case& c : cases) EXPECT_EQ(JsonToText(ParseJson(c.json)), c.text) << c.json;
}

// The limit counts decimals, not significant digits: 1e-15 has none left and gives 0.0, while 1e-7
// keeps its exponent form. The whole number 1e20 is spelled out, and 1e21 switches to an exponent.
TEST(JsonText, NumbersUseShortestDigitsAndThirteenDecimals) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {
      {0.1, "0.1"},
      {100.0, "100.0"},
      {1e-7, "1e-7"},
      {1.5e30, "1.5e30"},
      {-0.0, "-0.0"},
      {1e-15, "0.0"},
      {0.12345678901234567, "0.1234567890123"},
      {1e20, "100000000000000000000.0"},
      {1e21, "1e21"},
      {0.5, "0.5"},
      {1.0000000000001, "1.0000000000001"},
      {0.1000000000000001, "0.1"},
  };
  for (const Case& c : cases) {
    JsonValue value(c.value);
    EXPECT_EQ(Compact(value), c.text) << c.value;
  }
}

TEST(JsonText, NonFiniteNumbersAreRefused) {
  std::string text;
  EXPECT_FALSE(WriteJsonText(JsonValue(std::numeric_limits<double>::quiet_NaN()), text));
  EXPECT_FALSE(WriteJsonText(JsonValue(std::numeric_limits<double>::infinity()), text));
}

TEST(JsonText, PrettyIndentsWithFourBlanks) {
  std::string text;
  ASSERT_TRUE(WriteJsonText(ParseJson(R"({"a":{"b":[1,2],"c":[]}})"), text, JsonTextStyle::Pretty));
  EXPECT_EQ(text,
            "{\n    \"a\": {\n        \"b\": [\n            1,\n            2\n        ],\n        "
            "\"c\": []\n    }\n}");
}

// Slash, 0x7f and UTF-8 bytes pass unescaped, and quoting ends at a NUL: of the last case's five
// bytes only "ab" remains.
TEST(JsonText, QuoteEscapesOnlyWhatJsonNeeds) {
  struct Case {
    std::string text;
    const char* quoted;
  } cases[] = {
      {"", R"("")"},
      {"say \"hi\"", R"("say \"hi\"")"},
      {"back\\slash", R"("back\\slash")"},
      {"\t\n\x01\x1f\b\f\r", R"("\t\n\u0001\u001F\b\f\r")"},
      {"a/b \x7f \xc3\xa4", "\"a/b \x7f \xc3\xa4\""},
      {std::string("ab\0cd", 5), R"("ab")"},
  };
  for (const Case& c : cases) EXPECT_EQ(JsonQuote(c.text), c.quoted);
}

}  // namespace
