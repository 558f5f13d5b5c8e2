/*
 * Checks the header map and the HTTP requests that CHostServices makes over a fake host. A request
 * passes its options and sends to table entries, which the fake records as text, and CompleteHttp
 * then plays the host's answer to a pending send. The completion turns the host's result, header
 * array, body and message into an Answer. Table version and present entries decide which send
 * entry is used and how its result is read. Each send is completed before its test ends, since the
 * completion releases the record kept for it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "host/host_http_request.h"
#include "host/host_services.h"
#include "host/http_headers.h"
#include "log/thread_log_context.h"
#include "support/fake_host_services.h"
#include "support/log_capture.h"

namespace {

using Calls = std::vector<std::string>;

// "Content" sorts before "content-type" as the shorter prefix. The two spellings of Content-Type
// count as equal, so "b", which came first, stays before "a", and a lookup in any case finds "b".
TEST(HttpHeaders, OrderIgnoresCaseAndKeepsEqualNamesInArrivalOrder) {
  HttpHeaders headers;
  headers.emplace("content-type", "b");
  headers.emplace("Accept", "x");
  headers.emplace("Content-Type", "a");
  headers.emplace("Content", "p");
  // Copied into pairs with a plain key, so the order can be compared with a written list.
  std::vector<std::pair<std::string, std::string>> order(headers.begin(), headers.end());
  EXPECT_EQ(order, (std::vector<std::pair<std::string, std::string>>{
                       {"Accept", "x"}, {"Content", "p"}, {"content-type", "b"}, {"Content-Type", "a"}}));
  ASSERT_NE(FindHttpHeader(headers, "CONTENT-TYPE"), nullptr);
  EXPECT_EQ(*FindHttpHeader(headers, "CONTENT-TYPE"), "b");
  // The beginning of a stored name is not a match.
  EXPECT_EQ(FindHttpHeader(headers, "Content-Typ"), nullptr);
  EXPECT_EQ(FindHttpHeader(headers, "Date"), nullptr);
}

struct Answer {
  int state, status;
  HttpHeaders headers;
  std::string body, message, context;
};

class HttpRequestTest : public ::testing::Test {
 protected:
  // Version 7 by default, so that tests can use both the close entry and the state-reporting send
  // entry.
  explicit HttpRequestTest(std::uint8_t version = 7) : host(version) {}

  // Keeps the answer before a possible throw; the message "throw" selects the failing path.
  HttpCompletion Collect() {
    return [this](int state, int status, const HttpHeaders& headers, const std::string& body,
                  const std::string& message) {
      answers.push_back({state, status, headers, body, message, ThreadLogContextText()});
      if (message == "throw") throw std::runtime_error("handler failed");
    };
  }

  FakeHostServices host;
  CHostServices services{host.Table(), host.Handle(), "inst"};
  std::vector<Answer> answers;
  LogCapture log{LL_ERROR};
};

TEST_F(HttpRequestTest, EntriesAndHeaderArray) {
  {
    // The inner block ends the request's life, so its delete entry 0x98 is recorded before the
    // comparison.
    std::unique_ptr<CHostHttpRequest> request = services.CreateHttpRequest();
    request->SetOption(3);
    request->SetTextOptions("u", "p");
    // Sent as a flat array of name, value, name, value in map order: Accept moves to the front,
    // while X-A and x-a keep the order they are written in.
    HttpHeaders headers{{"X-A", "1"}, {"x-a", "2"}, {"Accept", "*/*"}};
    request->Send("POST", "http://h/p", headers, Collect());
    request->Send("GET", "http://h/", {}, Collect());
    request->Close();
    // One completion for each of the two sends, which are still pending after Close.
    host.CompleteHttp(0, 200, nullptr, nullptr, 0, nullptr);
    host.CompleteHttp(0, 200, nullptr, nullptr, 0, nullptr);
  }
  EXPECT_EQ(host.Calls(),
            (Calls{"+0x90 -> #1", "+0xa0 #1 3", "+0x140 #1 \"u\" \"p\"",
                   "+0x160 #1 \"POST\" \"http://h/p\" [\"Accept\",\"*/*\",\"X-A\",\"1\",\"x-a\",\"2\"]",
                   "+0x160 #1 \"GET\" \"http://h/\" []", "+0x150 #1", "+0x98 #1"}));
}

// The request is still alive at the comparison, so the creation stands alone: neither the two
// missing entries nor a deletion add a call.
TEST_F(HttpRequestTest, OptionalEntriesAbsentDoNothing) {
  host.Remove(0x140);
  host.Remove(0x150);
  std::unique_ptr<CHostHttpRequest> request = services.CreateHttpRequest();
  request->SetTextOptions("u", "p");
  request->Close();
  EXPECT_EQ(host.Calls(), (Calls{"+0x90 -> #1"}));
}

// Which send entry a table offers, and how each reports its outcome.
TEST(HttpSendEntry, FollowsVersionAndPresence) {
  struct Case {
    std::uint8_t version;
    bool has_state_entry;
    const char* entry;
  };
  // 0x160 needs both version 6 or later and the entry itself. Version 5 ignores it although it is
  // present, and version 6 without it falls back to 0xa8.
  for (const Case& c : {Case{5, true, "+0xa8"}, Case{6, false, "+0xa8"}, Case{6, true, "+0x160"},
                        Case{7, true, "+0x160"}}) {
    FakeHostServices host(c.version);
    if (!c.has_state_entry) host.Remove(0x160);
    CHostServices services(host.Table(), host.Handle(), "inst");
    std::unique_ptr<CHostHttpRequest> request = services.CreateHttpRequest();
    request->Send("GET", "u", {}, [](int, int, const HttpHeaders&, const std::string&,
                                     const std::string&) {});
    EXPECT_EQ(host.Count(c.entry), 1u) << int{c.version} << c.has_state_entry;
    // Completes the send so that its record is released.
    host.CompleteHttp(0, 200, nullptr, nullptr, 0, nullptr);
  }
}

TEST(HttpSendEntry, ResultsMapToStates) {
  struct Case {
    std::uint8_t version;  // 5: success flag through +0xa8; 7: state through +0x160
    int host_value;
    int state;
  };
  // Through 0xa8 the value is a success flag: 7 and 1 give state 0, and 0 gives state 1. Through
  // 0x160 it is the state itself, where 0, 1 and 2 pass unchanged and others, here 5 and -1,
  // become 1.
  const std::vector<Case> cases = {{5, 7, 0}, {5, 1, 0}, {5, 0, 1},  {7, 0, 0},
                                   {7, 1, 1}, {7, 2, 2}, {7, 5, 1}, {7, -1, 1}};
  for (const Case& c : cases) {
    FakeHostServices host(c.version);
    CHostServices services(host.Table(), host.Handle(), "inst");
    std::unique_ptr<CHostHttpRequest> request = services.CreateHttpRequest();
    // Not a state the table expects, so a completion that never runs is noticed.
    int state = -100;
    request->Send("GET", "u", {}, [&](int s, int, const HttpHeaders&, const std::string&,
                                      const std::string&) { state = s; });
    host.CompleteHttp(c.host_value, 200, nullptr, nullptr, 0, nullptr);
    EXPECT_EQ(state, c.state) << int{c.version} << " " << c.host_value;
  }
}

TEST_F(HttpRequestTest, CompletionCarriesHeadersBodyAndMessage) {
  std::unique_ptr<CHostHttpRequest> request = services.CreateHttpRequest();
  request->Send("GET", "u", {}, Collect());
  // A pair with a null value ends the array just as a null name does: X is dropped and After is
  // not read, which leaves two headers.
  const HostHttpHeaderPair headers[] = {{"Content-Type", "a"}, {"content-type", "b"},
                                        {"X", nullptr},        {"After", "gone"},
                                        {nullptr, nullptr}};
  host.CompleteHttp(0, 404, headers, "a\0b", 3, "done");
  ASSERT_EQ(answers.size(), 1u);
  const Answer& a = answers[0];
  EXPECT_EQ(a.state, 0);
  EXPECT_EQ(a.status, 404);
  EXPECT_EQ(a.headers.size(), 2u);
  EXPECT_EQ(*FindHttpHeader(a.headers, "CONTENT-TYPE"), "a");
  // The body is taken by its length of 3, including the zero byte.
  EXPECT_EQ(a.body, std::string("a\0b", 3));
  EXPECT_EQ(a.message, "done");
  EXPECT_EQ(a.context, "inst");
}

TEST_F(HttpRequestTest, NullPartsGiveEmptyOnes) {
  std::unique_ptr<CHostHttpRequest> request = services.CreateHttpRequest();
  request->Send("GET", "u", {}, Collect());
  // The length decides, so a body pointer with length 0 still gives an empty body.
  host.CompleteHttp(1, 0, nullptr, "ignored", 0, nullptr);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_TRUE(answers[0].headers.empty());
  EXPECT_EQ(answers[0].body, "");
  EXPECT_EQ(answers[0].message, "");
}

// The record is released on both paths; the sanitizer builds would report a leak.
TEST_F(HttpRequestTest, FailingCompletionsAreLoggedOnceAndReleased) {
  std::unique_ptr<CHostHttpRequest> request = services.CreateHttpRequest();
  request->Send("GET", "u", {}, Collect());
  // An empty completion is accepted here and fails only when it is called, with
  // std::bad_function_call.
  request->Send("GET", "u", {}, {});
  // The order of the log lines shows that the first completion answers the first send.
  host.CompleteHttp(0, 200, nullptr, nullptr, 0, "throw");
  host.CompleteHttp(0, 200, nullptr, nullptr, 0, nullptr);
  // The text of bad_function_call differs between standard libraries, so it is asked for and not
  // written out.
  EXPECT_EQ(log.Texts(),
            (std::vector<std::string>{"http_cb: unexpected exception: handler failed",
                                      std::string("http_cb: unexpected exception: ") +
                                          std::bad_function_call().what()}));
}

}  // namespace
