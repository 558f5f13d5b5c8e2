#include <gtest/gtest.h>

#include <cmath>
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
  EXPECT_EQ(ErrorReply("a\"b\\c\n", ""), R"({"ERROR":{"command":"a\"b\\c\n","message":""}})");
  EXPECT_EQ(OkReply("set", {}), R"({"OK":{"command":"set"}})");
  EXPECT_EQ(OkReply("set", {"w1", "w\"2"}), R"({"OK":{"command":"set","warnings":["w1","w\"2"]}})");
}

TEST(JsonAnswer, WritesTheDocumentCompact) {
  JsonDocument document;
  document.Parse(R"({ "get" : { "a" : [1, 2.5, "x"] }, "extra" : null })");
  bool refused = false;
  EXPECT_EQ(WriteCommandAnswer(document, "get", refused),
            R"({"get":{"a":[1,2.5,"x"]},"extra":null})");
  EXPECT_FALSE(refused);
}

TEST(JsonAnswer, WriterThatRefusesANaNGivesTheEmptyErrorAndALogLine) {
  LogCapture log(LL_ERROR);
  JsonDocument document;
  document.Parse(R"({"change":{"v":0}})");
  document["change"]["v"].SetDouble(std::numeric_limits<double>::quiet_NaN());
  bool refused = false;
  EXPECT_EQ(WriteCommandAnswer(document, "change", refused),
            R"({"ERROR":{"command":"change","message":""}})");
  EXPECT_TRUE(refused);
  EXPECT_EQ(log.Texts(), std::vector<std::string>{"Failed create answer to change"});
}

}  // namespace
