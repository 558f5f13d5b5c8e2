// JSON nested deeper than any stack holds: the tools read a --set by the plug-in's own
// rules and the plug-in's answers without recursion, so neither crashes them. Run on a
// thread with a small stack, where a recursive parse of a few ten thousand levels
// overflows (the whole command line of Windows holds 32,767 characters).
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "host_options.h"
#include "status_view.h"
#include "support/small_stack.h"

namespace {

std::string Open(std::size_t levels) { return std::string(levels, '['); }
std::string Nested(std::size_t levels) { return Open(levels) + std::string(levels, ']'); }

TEST(DeepJson, ASetNestedTooDeepIsABadCommandLine) {
  const std::string too_deep = "--set nests arrays and objects deeper than 256 levels, more than the plug-in reads: '";
  const std::string too_deep_inside =
      "--set nests arrays and objects deeper than 255 levels, more than the plug-in reads inside the request "
      "{\"set\":...} that carries it: '";
  const std::string not_object = "--set needs a JSON object such as {\"settings\":{...}}, not '";
  const struct {
    const char* what;
    std::string set;
    std::string error;  // how the error line begins; empty: taken
  } cases[] = {
      // The plug-in reads the request {"set":text}, one level deeper than the text.
      {"255 levels, the most the plug-in reads inside {\"set\":...}", "{\"a\":" + Nested(254) + "}", ""},
      {"256 levels, 257 in the request", "{\"a\":" + Nested(255) + "}", too_deep_inside},
      {"256 levels in a text that is the request", "{\"set\":" + Nested(255) + "}", ""},
      {"257 levels in a text that is the request", "{\"set\":" + Nested(256) + "}", too_deep},
      {"257 levels", "{\"a\":" + Nested(256) + "}", too_deep + "{\"a\":" + Open(35) + "...'"},  // cut after 40 characters
      {"30,000 levels left open", Open(30000), too_deep},
      {"130,000 levels in an object", "{\"a\":" + Nested(130000) + "}", too_deep},
      // The plug-in's reader refuses what RapidJSON alone takes: a lone surrogate.
      {"a text the plug-in refuses", R"({"a":"\udc00"})", not_object},
  };
  RunOnSmallStack(kOneMiB, [&] {
    for (const auto& c : cases) {
      const auto parsed = ParseHostOptions({"--set", c.set});
      if (c.error.empty()) {
        EXPECT_TRUE(std::holds_alternative<HostOptions>(parsed)) << c.what << ": " << std::get<std::string>(parsed);
        continue;
      }
      const auto* error_text = std::get_if<std::string>(&parsed);
      if (!error_text) {
        ADD_FAILURE() << c.what << ": taken";
        continue;
      }
      const std::string& error = *error_text;
      EXPECT_EQ(error.substr(0, c.error.size()), c.error) << c.what;
      EXPECT_LT(error.size(), 200u) << c.what << ": the line does not repeat the whole text";
    }
  });
}

TEST(DeepJson, AnswersNestedAnyDepthAreReadWithoutRecursion) {
  const std::string deep_ok = "{\"OK\":{\"command\":\"set\",\"warnings\":" + Nested(200000) + "}}";
  const std::string deep_get = "{\"get\":{\"settings\":" + Nested(200000) + "}}";
  RunOnSmallStack(kOneMiB, [&] {
    EXPECT_TRUE(AnswerIsError(Open(200000)));
    EXPECT_FALSE(AnswerIsError(deep_ok));
    std::string why;
    EXPECT_TRUE(AnswerOk(deep_ok, why));
    EXPECT_EQ(AnswerWarnings(deep_ok).size(), 1u);
    EXPECT_EQ(ParseStatus(deep_get).encoder, "?");
    EXPECT_TRUE(ChangeReported("{\"change\":" + Nested(200000) + "}"));
  });
}

}  // namespace
