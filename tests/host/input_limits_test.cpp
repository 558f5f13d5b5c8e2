// The bounds on client input through the JSON command protocol: the destination count,
// the destination texts, the request size, and valid UTF-8 only.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "processing_fixture.h"
#include "settings/input_limits.h"
#include "support/log_capture.h"

namespace {

// An oversized request and invalid UTF-8 get this same answer; only the log tells them apart.
const std::string kBad = R"~({"ERROR":{"command":"_unknown_","message":"Bad JSON string"}})~";

// Builds a set request whose dests array repeats the element count times, so 2 gives {},{}. A
// count of zero gives an empty array, which clears the list.
std::string Dests(std::size_t count, const std::string& element = "{}") {
  std::string list;
  for (std::size_t i = 0; i < count; ++i) list += (i ? "," : "") + element;
  return R"~({"set":{"settings":{"targets":{"dests":[)~" + list + "]}}}}";
}

// The text is pasted in without escaping, so it must be passed as it should stand between the JSON
// quotes.
std::string SetDestText(const char* member, const std::string& text) {
  return Dests(1, std::string(R"~({")~") + member + R"~(":")~" + text + R"~("})~");
}

std::string OkSet(const std::string& warning = "") {
  if (warning.empty()) return R"~({"OK":{"command":"set"}})~";
  return R"~({"OK":{"command":"set","warnings":[")~" + warning + R"~("]}})~";
}

// A request of exactly `size` bytes that any instance answers with {"_ico":""}.
std::string RequestOfSize(std::size_t size) {
  // The frame takes 9 + 2 = 11 bytes, so size must be at least 11; below that the unsigned
  // subtraction would wrap.
  const std::string head = R"~({"_ico":")~", tail = R"~("})~";
  return head + std::string(size - head.size() - tail.size(), 'x') + tail;
}

using InputLimitsTest = ProcessingTest;

TEST_F(InputLimitsTest, SetKeepsWhatIsWithinTheLimitsAndWarnsOfTheRest) {
  // The path names the first element over the limit: index 64 is the 65th.
  const std::string over_list =
      "JSON list of 65 elements: longer than the limit of 64 elements in "
      "settings.targets.dests[64]";
  auto over_text = [](const char* member) {
    return std::string(
               "JSON text of 1025 bytes: longer than the limit of 1024 bytes in "
               "settings.targets.dests[0].") +
           member;
  };
  const struct {
    std::string request;
    std::string reply;
    std::size_t dests_after;  // the destinations the instance then holds
    std::size_t text_after;   // the length of the first destination's text
  } cases[] = {
      {Dests(63), OkSet(), 63, 0},
      {Dests(kMaxDestinations), OkSet(), 64, 0},
      {Dests(65), OkSet(over_list), 64, 0},
      {SetDestText("host", std::string(1023, 'h')), OkSet(), 1, 1023},
      {SetDestText("host", std::string(1024, 'h')), OkSet(), 1, 1024},
      {SetDestText("host", std::string(1025, 'h')), OkSet(over_text("host")), 1, 0},
      {SetDestText("iface", std::string(1025, 'i')), OkSet(over_text("iface")), 1, 0},
      {SetDestText("descr", std::string(1025, 'd')), OkSet(over_text("descr")), 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request.substr(0, 80));
    ASSERT_EQ(Ask(a, Dests(0)), OkSet());  // a rejected text leaves the new element empty
    EXPECT_EQ(Ask(a, c.request), c.reply);
    // Vars() is read under the settings mutex. The lock is taken after Ask has returned and ends
    // with the loop pass, before the next Ask.
    std::lock_guard<std::mutex> lock(processing->SettingsMutex());
    const auto& dests = processing->Vars().settings.targets.dests;
    ASSERT_EQ(dests.size(), c.dests_after);
    if (!dests.empty()) {
      // A row sets one text member at most, so the sum is that member's length and also shows that
      // the other two are empty.
      EXPECT_EQ(dests[0].host.size() + dests[0].iface.size() + dests[0].descr.size(), c.text_after);
    }
  }
}

TEST_F(InputLimitsTest, TextLimitCountsBytesNotCharacters) {
  std::string at_limit, over_limit;
  for (int i = 0; i < 512; ++i) at_limit += "\xC3\xA9";  // 512 x U+00E9: 1024 bytes
  over_limit = at_limit + "e";
  EXPECT_EQ(Ask(a, SetDestText("descr", at_limit)), OkSet());
  // The list is not cleared in between, so this request meets the element that already holds
  // at_limit, and the refused text leaves it there.
  EXPECT_EQ(Ask(a, SetDestText("descr", over_limit)),
            OkSet("JSON text of 1025 bytes: longer than the limit of 1024 bytes in "
                  "settings.targets.dests[0].descr"));
  std::lock_guard<std::mutex> lock(processing->SettingsMutex());
  EXPECT_EQ(processing->Vars().settings.targets.dests.at(0).descr, at_limit);
}

TEST_F(InputLimitsTest, RequestSizeLimit) {
  LogCapture log(LL_VERB3);
  EXPECT_EQ(Ask(a, RequestOfSize(kMaxRequestBytes - 1)), R"~({"_ico":""})~");
  EXPECT_EQ(Ask(a, RequestOfSize(kMaxRequestBytes)), R"~({"_ico":""})~");
  EXPECT_TRUE(log.Texts().empty());
  EXPECT_EQ(Ask(a, RequestOfSize(kMaxRequestBytes + 1)), kBad);
  // Only the text up to the first NUL counts, as everywhere in the protocol.
  EXPECT_EQ(Ask(a, RequestOfSize(100) + std::string(1, '\0') + std::string(kMaxRequestBytes, ' ')),
            R"~({"_ico":""})~");
  // The log line shows the start of the request, cut before a character.
  EXPECT_EQ(Ask(a, std::string(255, '[') + "\xC3\xA9" + std::string(kMaxRequestBytes, ']')), kBad);
  // The first excerpt is 256 bytes, 9 of frame and 247 of x. The second stops at 255, because byte
  // 256 is only the first half of a two-byte character. That request has 255 + 2 + 1048576 =
  // 1048833 bytes.
  EXPECT_EQ(log.Texts(),
            (std::vector<std::string>{
                " ProcessJson parse error: request of 1048577 bytes, longer than the limit of "
                "1048576 bytes",
                R"~(  message was: {"_ico":")~" + std::string(256 - 9, 'x') + "...",
                " ProcessJson parse error: request of 1048833 bytes, longer than the limit of "
                "1048576 bytes",
                "  message was: " + std::string(255, '[') + "...",
            }));
}

TEST_F(InputLimitsTest, OnlyValidUtf8IsAccepted) {
  // The raw refused rows hold bytes that no character starts with, a character cut short, an
  // overlong form, an encoded surrogate (U+D800) and a value past U+10FFFF. The escaped ones hold
  // a low surrogate alone and a high one without its partner. The accepted rows come last, because
  // the check after the loop needs the final host still stored.
  const struct {
    std::string host;  // as written inside the JSON string
    bool accepted;
    const char* log;  // the parse error
  } cases[] = {
      {"\xFF\xFE\xC3", false, " ProcessJson parse error: Invalid encoding in string."},
      {"a\xC3", false, " ProcessJson parse error: Invalid encoding in string."},
      {"\xC0\xAF", false, " ProcessJson parse error: Invalid encoding in string."},  // overlong
      {"\xED\xA0\x80", false, " ProcessJson parse error: Invalid encoding in string."},
      {"\xF4\x90\x80\x80", false, " ProcessJson parse error: Invalid encoding in string."},
      {R"~(\udc00)~", false, " ProcessJson parse error: The surrogate pair in string is invalid."},
      {R"~(\ud800x)~", false, " ProcessJson parse error: The surrogate pair in string is invalid."},
      {R"~(\ud83d\ude00 \u00e9)~", true, nullptr},
      {"\xF0\x9F\x98\x80 \xC3\xA9 \xEF\xBF\xBD", true, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    // At LL_WARN only the reason is captured; the line with the request's text appears at
    // LL_VERB3, as in the size test.
    LogCapture log(LL_WARN);
    EXPECT_EQ(Ask(a, SetDestText("host", c.host)), c.accepted ? OkSet() : kBad);
    EXPECT_EQ(log.Texts(), c.log ? std::vector<std::string>{c.log} : std::vector<std::string>{});
  }
  // A bad member name is refused the same way, and what was refused never went out.
  EXPECT_EQ(Ask(a, "{\"get\":{\"\xFF\":null}}"), kBad);
  // Client b reads what client a stored, so the multi-byte characters of the last accepted row
  // must come back as raw UTF-8.
  const std::string reply = Ask(b, R"~({"get":{"settings":{"targets":null}}})~");
  EXPECT_NE(reply.find("\xF0\x9F\x98\x80 \xC3\xA9 \xEF\xBF\xBD"), std::string::npos) << reply;
}

}  // namespace
