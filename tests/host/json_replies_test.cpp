/*
 * Fixes the exact text of the protocol's replies: the ready-made error and OK forms, and the
 * answer WriteCommandAnswer makes from a document. When the writer refuses a document, that
 * function returns an error reply with an empty message and logs a line. For a failed change it
 * also sets full_dump, since the client never got the differences.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "host/json_answer.h"
#include "host/json_replies.h"
#include "support/log_capture.h"

namespace {

TEST(JsonReplies, FormsAreExact) {
  EXPECT_EQ(BadRequestReply(), R"({"ERROR":{"command":"_unknown_","message":"Bad JSON string"}})");
  EXPECT_EQ(ErrorReply("GET", "unknown command"),
            R"({"ERROR":{"command":"GET","message":"unknown command"}})");
  // A command name can hold a quote, a backslash or a line feed, and unescaped they would break
  // the reply's own JSON.
  EXPECT_EQ(ErrorReply("a\"b\\c\n", ""), R"({"ERROR":{"command":"a\"b\\c\n","message":""}})");
  EXPECT_EQ(OkReply("set", {}), R"({"OK":{"command":"set"}})");
  EXPECT_EQ(OkReply("set", {"w1", "w\"2"}), R"({"OK":{"command":"set","warnings":["w1","w\"2"]}})");
}

TEST(JsonAnswer, WritesTheDocumentCompact) {
  JsonDocument document;
  document.Parse(R"({ "get" : { "a" : [1, 2.5, "x"] }, "extra" : null })");
  bool full_dump = false;
  // full_dump goes in as false and must stay so, because an answer that was written needs no
  // resend.
  EXPECT_EQ(WriteCommandAnswer(document, "change", full_dump),
            R"({"get":{"a":[1,2.5,"x"]},"extra":null})");
  EXPECT_FALSE(full_dump);
}

// The settings writers put stand-ins in place of non-finite numbers, so no request can
// bring one into an answer; the refusal is proven on a document made by hand.
TEST(JsonAnswer, WriterThatRefusesANaNGivesTheEmptyErrorAndALogLine) {
  const struct {
    const char* command;
    bool full_dump_after;  // only "change" must send everything next time
  } cases[] = {{"change", true}, {"get", false}, {"_info", false}};
  for (const auto& c : cases) {
    LogCapture log(LL_ERROR);
    JsonDocument document;
    document.SetObject();
    JsonValue answer(rapidjson::kObjectType);
    JsonAllocator allocator;
    answer.AddMember("v", std::numeric_limits<double>::quiet_NaN(), allocator);
    document.AddMember(JsonValue(c.command, allocator), answer, allocator);
    // Starts as false, so a true afterwards can only come from the call.
    bool full_dump = false;
    EXPECT_EQ(WriteCommandAnswer(document, c.command, full_dump),
              std::string(R"({"ERROR":{"command":")") + c.command + R"(","message":""}})");
    EXPECT_EQ(full_dump, c.full_dump_after) << c.command;
    EXPECT_EQ(log.Texts(),
              std::vector<std::string>{std::string("Failed create answer to ") + c.command});
  }
}

}  // namespace
