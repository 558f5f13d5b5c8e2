/*
 * Checks the TCP server and the event socket that CHostServices makes over a fake host. Listening
 * goes through the text entry 0x148 if the table has it; otherwise the server builds a raw socket
 * address and hands it to 0x100, and the tests compare its bytes. Accept, ServerError and
 * SocketEvent play the host's side and run the stored callbacks, which must see the instance name
 * and must not let exceptions out. With the entries removed, the objects still exist and answer
 * false or 0.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/host_services.h"
#include "host/host_tcp_server.h"
#include "log/thread_log_context.h"
#include "support/fake_host_services.h"
#include "support/log_capture.h"

namespace {

using Calls = std::vector<std::string>;
using Bytes = std::vector<unsigned char>;

// The platform's own AF_INET6: the address goes to a host on this platform.
#if defined(_WIN32)
constexpr unsigned char kFamilyIpv6 = 23;
#else
// The Linux value, used here for all platforms but Windows.
constexpr unsigned char kFamilyIpv6 = 10;
#endif

// Stand in where a test only looks at how listening is set up and no callback is run.
int NoAccept(std::uint64_t, std::uint64_t, int) { return 0; }
void NoError(int, int, const std::string&) {}

class TcpServerTest : public ::testing::Test {
 protected:
  // Listens with the raw-address entry only.
  bool ListenRaw(int flags, const std::vector<std::string>& addresses = {}) {
    // Without the text entry Listen has to build the address itself.
    host.Remove(0x148);
    server = services.CreateTcpServer();
    // Drops the creation, so a test sees only what Listen did.
    host.ClearCalls();
    return server->Listen(80, flags, addresses, NoAccept, NoError);
  }

  FakeHostServices host;
  CHostServices services{host.Table(), host.Handle(), "inst"};
  std::unique_ptr<CTcpServer> server;
  LogCapture log{LL_ERROR};
};

TEST_F(TcpServerTest, Ipv4LoopbackAddressIsBuiltWithoutTheTextEntry) {
  ASSERT_TRUE(ListenRaw(kTcpIpv4 | kTcpLoopback));
  EXPECT_EQ(host.Calls(), (Calls{"+0x100 #1 16"}));
  EXPECT_EQ(host.LastAddress(), (Bytes{2, 0, 0x00, 0x50, 127, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(TcpServerTest, Ipv6AnyAddressIsBuilt) {
  ASSERT_TRUE(ListenRaw(kTcpIpv6));
  // 28 bytes: family 2, port 2, flow information 4, address 16, scope 4. The address stays zero,
  // which means any.
  Bytes expected(28, 0);
  expected[0] = kFamilyIpv6;
  expected[3] = 0x50;
  EXPECT_EQ(host.LastAddress(), expected);
}

TEST_F(TcpServerTest, Ipv6LoopbackAndBothFamilies) {
  ASSERT_TRUE(ListenRaw(kTcpIpv6 | kTcpLoopback));
  EXPECT_EQ(host.LastAddress().size(), 28u);
  EXPECT_EQ(host.LastAddress()[23], 1);  // ::1, after family, port and flow information
  // With both families asked for, a single raw address can name only one, and IPv4 is taken: 16
  // bytes and not 28.
  ASSERT_TRUE(server->Listen(80, kTcpIpv4 | kTcpIpv6, {}, NoAccept, NoError));
  EXPECT_EQ(host.LastAddress().size(), 16u);
  EXPECT_EQ(host.LastAddress()[4], 0);  // 0.0.0.0
}

// A loopback flag without a family, or a list of text addresses, has no raw form. Listen refuses
// before it calls the host, so the list stays empty.
TEST_F(TcpServerTest, RawAddressCannotSayEverything) {
  EXPECT_FALSE(ListenRaw(kTcpLoopback));
  EXPECT_FALSE(server->Listen(80, kTcpIpv4, {"127.0.0.1"}, NoAccept, NoError));
  EXPECT_TRUE(host.Calls().empty());
}

TEST_F(TcpServerTest, TextEntryTakesPortFlagsAndAddressesUnchanged) {
  server = services.CreateTcpServer();
  EXPECT_TRUE(server->Listen(8080, 6, {"a", "b"}, NoAccept, NoError));
  // An empty address list reaches the host as null and not as an empty array.
  EXPECT_TRUE(server->Listen(81, 1, {}, NoAccept, NoError));
  EXPECT_TRUE(server->ListenAddress("abcd", 4, NoAccept, NoError));
  EXPECT_TRUE(server->Query());
  EXPECT_EQ(server->Forward(2, 3), 5);
  // Deletes the server before the comparison, so 0xf0 closes the list.
  server.reset();
  EXPECT_EQ(host.Calls(), (Calls{"+0xe8 -> #1", "+0x148 #1 8080 6 [\"a\",\"b\"]", "+0x148 #1 81 1 null",
                                 "+0x100 #1 4", "+0xf8 #1", "+0x108 #1 2 3", "+0xf0 #1"}));
}

// The factory still gives an object that can be called, so callers need no null check for a host
// without TCP support.
TEST_F(TcpServerTest, HostWithoutServerEntries) {
  for (std::size_t offset : {0xe8, 0xf0, 0xf8, 0x100, 0x108, 0x148}) host.Remove(offset);
  server = services.CreateTcpServer();
  EXPECT_FALSE(server->Listen(80, kTcpIpv4, {}, NoAccept, NoError));
  EXPECT_FALSE(server->ListenAddress("a", 1, NoAccept, NoError));
  EXPECT_FALSE(server->Query());
  EXPECT_EQ(server->Forward(1, 2), 0);
  server.reset();
  EXPECT_TRUE(host.Calls().empty());
}

TEST_F(TcpServerTest, CallbacksRunUnderTheNameAndFailuresAnswerZero) {
  server = services.CreateTcpServer();
  std::vector<std::string> seen;
  int accepts = 0;
  ASSERT_TRUE(server->Listen(
      80, kTcpIpv4, {},
      [&](std::uint64_t a, std::uint64_t b, int c) {
        seen.push_back(ThreadLogContextText());
        // The second accept fails after the context was noted, so seen still gets both names.
        if (++accepts == 2) throw std::runtime_error("refused");
        return static_cast<int>(a + b) + c;
      },
      [&](int a, int b, const std::string& text) {
        seen.push_back(std::to_string(a) + " " + std::to_string(b) + " [" + text + "]");
      }));
  // (1 + 2) + 3 = 6 goes back to the host; the throwing call answers 0 in its place.
  EXPECT_EQ(host.Accept(1, 2, 3), 6);
  EXPECT_EQ(host.Accept(1, 2, 3), 0);
  host.ServerError(4, 5, "e\0f", 3);
  // A null text gives an empty string, whatever its length says.
  host.ServerError(4, 5, nullptr, 7);
  // The explicit 9 keeps the zero byte: five characters up to the bracket, three of text and the
  // closing bracket.
  EXPECT_EQ(seen, (std::vector<std::string>{"inst", "inst", std::string("4 5 [e\0f]", 9), "4 5 []"}));
  EXPECT_EQ(log.Texts(), (std::vector<std::string>{"serveraccept_cb: unexpected exception: refused"}));
}

// Listen takes empty callables without complaint; each fails only when the host calls it, and the
// accept then answers 0.
TEST_F(TcpServerTest, EmptyCallablesAreLogged) {
  server = services.CreateTcpServer();
  ASSERT_TRUE(server->Listen(80, kTcpIpv4, {}, {}, {}));
  EXPECT_EQ(host.Accept(1, 2, 3), 0);
  host.ServerError(1, 2, "x", 1);
  const std::string what = std::bad_function_call().what();
  EXPECT_EQ(log.Texts(), (std::vector<std::string>{"serveraccept_cb: unexpected exception: " + what,
                                                   "servererror_cb: unexpected exception: " + what}));
}

// Takes over the fake host, the factory and the log capture, under a suite name of its own.
class EventSocketTest : public TcpServerTest {};

TEST_F(EventSocketTest, EntriesAndEvents) {
  std::unique_ptr<CEventSocket> socket = services.CreateEventSocket();
  // Before Open the object reports no socket and mode 1.
  EXPECT_EQ(socket->Socket(), CEventSocket::kNoSocket);
  EXPECT_EQ(socket->Mode(), 1);
  std::vector<std::string> seen;
  socket->Open(42, 3, [&](int event, const std::string& data) {
    // Noted before the throw, so event 9 appears both in seen and in the log.
    seen.push_back(std::to_string(event) + "[" + data + "]" + ThreadLogContextText());
    if (event == 9) throw std::runtime_error("bad event");
  });
  EXPECT_EQ(socket->Socket(), 42u);
  EXPECT_EQ(socket->Mode(), 3);
  EXPECT_TRUE(socket->Query());
  // Four bytes with a zero among them: the length comes from the string and not from a terminator.
  EXPECT_EQ(socket->Send(std::string("ab\0c", 4)), 4);
  EXPECT_EQ(socket->Forward(2, 5), 10);
  // Null data counts as empty although the length says 5.
  host.SocketEvent(1, nullptr, 5);
  host.SocketEvent(2, "x\0y", 3);
  host.SocketEvent(9, "", 0);
  socket.reset();
  EXPECT_EQ(seen, (std::vector<std::string>{"1[]inst", std::string("2[x\0y]inst", 10), "9[]inst"}));
  EXPECT_EQ(log.Texts(), (std::vector<std::string>{"eventsock_cb: unexpected exception: bad event"}));
  EXPECT_EQ(host.Calls(), (Calls{"+0x110 -> #1", "+0x128 #1 42 3", "+0x120 #1", "+0x130 #1 4",
                                 "+0x138 #1 2 5", "+0x118 #1"}));
}

// Open keeps the socket even when no entry can take it, so Socket answers 7, while the operations
// that need the host answer false or 0.
TEST_F(EventSocketTest, HostWithoutSocketEntriesOnlyStores) {
  for (std::size_t offset : {0x110, 0x118, 0x120, 0x128, 0x130, 0x138}) host.Remove(offset);
  std::unique_ptr<CEventSocket> socket = services.CreateEventSocket();
  socket->Open(7, 2, {});
  EXPECT_EQ(socket->Socket(), 7u);
  EXPECT_FALSE(socket->Query());
  EXPECT_EQ(socket->Send("abc"), 0);
  EXPECT_EQ(socket->Forward(1, 1), 0);
  socket.reset();
  EXPECT_TRUE(host.Calls().empty());
}

}  // namespace
