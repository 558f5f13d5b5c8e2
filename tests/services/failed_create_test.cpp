// A create entry of the host that gives no object: one ERROR line for that object, and
// no entry is ever called with the null object (the fake host fails the test on one).
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "host/host_file_read.h"
#include "host/host_http_request.h"
#include "host/host_services.h"
#include "services_fixture.h"

namespace {

using Calls = std::vector<std::string>;

// One row of the parameter table: which create entry fails, how the object is then used, and what
// must come out in the log and in the completions.
struct FailedCreate {
  const char* kind;
  std::size_t offset;  // the create entry that gives null
  const char* line;    // the ERROR line, once
  // Makes the object through the factory and uses every operation it has; `answers`
  // collects what completions report.
  std::function<void(CHostServices&, std::vector<std::string>& answers)> use;
  // What the completions must report, in order; empty for the kinds whose use function collects
  // nothing.
  std::vector<std::string> answers;
};

// gtest finds this by argument-dependent lookup and prints the kind in its messages; without it a
// failing case would be shown as raw bytes.
void PrintTo(const FailedCreate& c, std::ostream* os) { *os << c.kind; }

class ServicesFailedCreate : public HostServicesTest,
                             public ::testing::WithParamInterface<FailedCreate> {};

TEST_P(ServicesFailedCreate, NoNullObjectReachesTheHostAndOneLineSaysSo) {
  const FailedCreate& c = GetParam();
  // Has to come before the use function, because that is where the factory calls the create entry.
  host.FailCreate(c.offset);
  std::vector<std::string> answers;
  c.use(services, answers);
  // The failed creation must be the only call, so an operation that still reached the host would
  // raise the count. The assertion also guards the index 0 used below.
  ASSERT_EQ(host.Calls().size(), 1u) << ::testing::PrintToString(host.Calls());
  // rfind with start 0 can match only at the front, so this is a prefix test.
  EXPECT_EQ(host.Calls()[0].rfind("+", 0), 0u);
  EXPECT_NE(host.Calls()[0].find(" -> null"), std::string::npos) << host.Calls()[0];
  // Whole lists are compared, so a second ERROR line from a later operation fails the case too.
  EXPECT_EQ(log.Texts(), (std::vector<std::string>{c.line}));
  EXPECT_EQ(answers, c.answers);
}

// For a timer, an event and a notifier the factory itself hands back null, so there are no
// operations left to try.
void UseTimer(CHostServices& services, std::vector<std::string>&) {
  std::unique_ptr<CTimer> timer = services.CreateTimer([] {}, true);
  EXPECT_EQ(timer, nullptr);
}

void UseEvent(CHostServices& services, std::vector<std::string>&) {
  std::unique_ptr<CManualEvent> event = services.CreateManualEvent([] {});
  EXPECT_EQ(event, nullptr);
}

void UseNotifier(CHostServices& services, std::vector<std::string>&) {
  EXPECT_EQ(services.CreateFileNotifier("state", true, [](int, const std::filesystem::path&) {}),
            nullptr);
}

// The request object exists even though the host gave none. Its Send must still answer: state 1,
// status 0 and the message "no host request" are joined to "1 0 no host request". Nothing here
// completes the request from the host side.
void UseHttp(CHostServices& services, std::vector<std::string>& answers) {
  std::unique_ptr<CHostHttpRequest> request = services.CreateHttpRequest();
  request->SetOption(3);
  request->SetTextOptions("u", "p");
  request->Send("GET", "http://x/", {{"A", "1"}},
                [&](int state, int status, const HttpHeaders&, const std::string&,
                    const std::string& message) {
                  answers.push_back(std::to_string(state) + " " + std::to_string(status) + " " +
                                    message);
                });
  request->Close();
}

// The reader is also a usable object without a host one. to_string turns the false flag into 0,
// which gives "0 unsupported host".
void UseFileRead(CHostServices& services, std::vector<std::string>& answers) {
  std::unique_ptr<CHostFileRead> reader = services.CreateFileRead();
  reader->SetTexts("a", "b");
  reader->SetFlag(true);
  reader->Read("f", [&](bool ok, const std::string&, const std::string& message) {
    answers.push_back(std::to_string(ok) + " " + message);
  });
}

// Both ways to listen are tried, since each goes through a table entry of its own; refusals show
// as false or 0.
void UseTcpServer(CHostServices& services, std::vector<std::string>&) {
  std::unique_ptr<CTcpServer> server = services.CreateTcpServer();
  auto accept = [](std::uint64_t, std::uint64_t, int) { return 0; };
  auto error = [](int, int, const std::string&) {};
  const unsigned char address[16] = {2};
  EXPECT_FALSE(server->ListenAddress(address, 16, accept, error));
  EXPECT_FALSE(server->Listen(80, kTcpIpv4, {}, accept, error));
  EXPECT_EQ(server->Forward(1, nullptr), 0);
  EXPECT_FALSE(server->Query());
}

// Open returns nothing, so the missing host object shows only in the results of the three calls
// after it.
void UseEventSocket(CHostServices& services, std::vector<std::string>&) {
  std::unique_ptr<CEventSocket> socket = services.CreateEventSocket();
  socket->Open(5, 1, [](int, const std::string&) {});
  EXPECT_FALSE(socket->Query());
  EXPECT_EQ(socket->Send("x"), 0);
  EXPECT_EQ(socket->Forward(2, nullptr), 0);
}

// Each offset must be the create entry that the row's use function reaches first, or the failure
// is set on an entry that is not called. The notifier row also shows that a null from 0xc0 is
// final: trying 0xb0 next would make a second call. The last argument names the tests by kind, so
// kinds must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    EachCreateEntry, ServicesFailedCreate,
    ::testing::Values(
        FailedCreate{"timer", 0x48, "Creating a host timer failed", UseTimer, {}},
        FailedCreate{"event", 0x70, "Creating a host manual event failed", UseEvent, {}},
        FailedCreate{"notifier", 0xc0, "Creating a host file notifier failed", UseNotifier, {}},
        FailedCreate{"http", 0x90, "Creating a host HTTP request failed", UseHttp,
                     {"1 0 no host request"}},
        FailedCreate{"fileread", 0xc8, "Creating a host file reader failed", UseFileRead,
                     {"0 unsupported host"}},
        FailedCreate{"tcp", 0xe8, "Creating a host TCP server failed", UseTcpServer, {}},
        FailedCreate{"evsock", 0x110, "Creating a host event socket failed", UseEventSocket, {}}),
    [](const auto& info) { return std::string(info.param.kind); });

}  // namespace
