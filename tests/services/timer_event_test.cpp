/*
 * Checks the calls on the instance itself, the timers and manual events that CHostServices makes,
 * and how their callbacks behave on a host thread. A fake host records each call as text and fires
 * timers through Tick and events through Set and WaitEvents. The callback sets the instance name
 * as the thread's log context, runs the callable, puts the old context back and logs what the
 * callable threw. The last part makes each create entry give null in turn and uses the resulting
 * object.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "host/host_file_read.h"
#include "host/host_http_request.h"
#include "host/host_manual_event.h"
#include "host/host_services.h"
#include "host/host_timer.h"
#include "log/log.h"
#include "log/thread_log_context.h"
#include "services_fixture.h"
#include "support/fake_host_services.h"
#include "support/log_capture.h"

namespace {

using Calls = std::vector<std::string>;

using ServicesTest = HostServicesTest;

// These two entries belong to the instance, so no object number is recorded; the negative state
// arrives with its sign.
TEST_F(ServicesTest, InstanceEntriesPassHandleAndValue) {
  services.Signal(1);
  services.SetState(-3);
  EXPECT_EQ(host.Calls(), (Calls{"+0x38 1", "+0x40 -3"}));
}

TEST_F(ServicesTest, TimerEntriesInLifeOrder) {
  {
    std::unique_ptr<CTimer> timer = services.CreateTimer([] {}, true);
    timer->Start(10);
    char data[] = "q";
    EXPECT_TRUE(timer->Query(3, data));
    timer->Stop();
    // Declared after timer and so destroyed before it, which is why #2 is deleted ahead of #1.
    std::unique_ptr<CTimer> other = services.CreateTimer([] {}, false);
  }
  // The stop 0x68 appears once, from the explicit call; deleting the timer adds no other.
  EXPECT_EQ(host.Calls(), (Calls{"+0x48 1 -> #1", "+0x58 #1 10", "+0x60 #1 3 \"q\"", "+0x68 #1",
                                 "+0x48 0 -> #2", "+0x50 #2", "+0x50 #1"}));
}

// A timer that was not started is deleted without a stop call before it.
TEST_F(ServicesTest, TimerNeverStartedIsDeletedOnceAndNothingElse) {
  services.CreateTimer([] {}, true).reset();
  EXPECT_EQ(host.Calls(), (Calls{"+0x48 1 -> #1", "+0x50 #1"}));
}

// With null from the create entry there is nothing to delete, so 0x50 must not be called.
TEST_F(ServicesTest, TimerWithoutHostObjectDeletesNothing) {
  host.FailCreate(0x48);
  services.CreateTimer([] {}, true).reset();
  EXPECT_EQ(host.Calls(), (Calls{"+0x48 1 -> null"}));
}

TEST_F(ServicesTest, ManualEventEntriesInLifeOrder) {
  int fired = 0;
  {
    std::unique_ptr<CManualEvent> event = services.CreateManualEvent([&] { ++fired; });
    event->Set();
    // The callback runs on a thread of the host, so the test has to wait for it before it reads
    // the plain counter and before the event goes away.
    host.WaitEvents();
    EXPECT_FALSE(event->Query(0, nullptr));
  }
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(host.Calls(), (Calls{"+0x70 -> #1", "+0x80 #1", "+0x88 #1 0 null", "+0x78 #1"}));
}

// What a callable sees of the thread's log context, and what the thread has after it.
struct ContextSeen {
  std::string inside;
  std::string after;
};

// Timers and manual events share the wrapper and the dispatch; each case runs through both.
struct Kind {
  // The name that starts the log lines of this callback; it also names the test case.
  const char* callback;
  // Creates the object around the callable, makes it fire the given number of times and deletes it
  // again.
  std::function<void(FakeHostServices&, CHostServices&, std::function<void()>, int)> fire;
};

void FireTimer(FakeHostServices& host, CHostServices& services, std::function<void()> f, int n) {
  std::unique_ptr<CTimer> timer = services.CreateTimer(std::move(f), true);
  timer->Start(10);
  // The timer just made is expected to be the only live one on this host, so front() is it. Each
  // Tick fires it once; a failed assertion leaves only this helper and not the test.
  for (int i = 0; i < n; ++i) ASSERT_TRUE(host.Tick(host.Live(0x48).front()));
}

void FireEvent(FakeHostServices& host, CHostServices& services, std::function<void()> f, int n) {
  std::unique_ptr<CManualEvent> event = services.CreateManualEvent(std::move(f));
  for (int i = 0; i < n; ++i) {
    event->Set();
    // Waits in each round, so one Set is answered before the next and n rounds give n calls.
    host.WaitEvents();
  }
}

// Runs each test for timers and for manual events. There is no factory among the members because
// the tests choose the instance name themselves.
class HostCallbackTest : public ::testing::TestWithParam<Kind> {
 protected:
  void Fire(CHostServices& services, std::function<void()> f, int n = 1) {
    GetParam().fire(host, services, std::move(f), n);
  }
  // The start of the log lines these callbacks write, for example "timer_cb: ".
  std::string Prefix() const { return std::string(GetParam().callback) + ": "; }

  FakeHostServices host;
  LogCapture log{LL_ERROR};
};

TEST_P(HostCallbackTest, CallableRunsOnHostThreadUnderInstanceName) {
  CHostServices services(host.Table(), host.Handle(), "inst");
  std::thread::id where;
  std::string context;
  Fire(services, [&] {
    where = std::this_thread::get_id();
    // Read inside the callable, since the name is in place only while it runs.
    context = ThreadLogContextText();
    LOGM(LL_ERROR, " from the callable");
  });
  EXPECT_NE(where, std::this_thread::get_id());
  EXPECT_EQ(context, "inst");
  // The log puts the thread's context directly before the text, so "inst" and " from the callable"
  // join to one line.
  EXPECT_EQ(log.Texts(), (std::vector<std::string>{"inst from the callable"}));
}

TEST_P(HostCallbackTest, ExceptionsAreLoggedOnceEachAndTheNextEventStillRuns) {
  CHostServices services(host.Table(), host.Handle(), "inst");
  int calls = 0;
  Fire(
      services,
      [&] {
        ++calls;
        // The first call throws a standard exception, whose text is logged; the second throws an
        // int, which has no text and gives the "unknown" line; the third returns normally and
        // shows that the callback still works.
        if (calls == 1) throw std::runtime_error("x");
        if (calls == 2) throw 42;
      },
      3);
  EXPECT_EQ(calls, 3);
  // The lines start with the callback's name and not with "inst": they are written after the
  // instance name has been taken off the thread again.
  EXPECT_EQ(log.Texts(), (std::vector<std::string>{Prefix() + "unexpected exception: x",
                                                   Prefix() + "unexpected unknown exception"}));
}

// Two events give two equal lines; the failure is neither remembered nor reported just once.
TEST_P(HostCallbackTest, EmptyCallableIsLoggedAtEveryEvent) {
  CHostServices services(host.Table(), host.Handle(), "inst");
  Fire(services, {}, 2);
  const std::string line = Prefix() + "unexpected exception: " + std::bad_function_call().what();
  EXPECT_EQ(log.Texts(), (std::vector<std::string>{line, line}));
}

// A name of 200 characters is shortened when it becomes the context, and the callable still runs.
TEST_P(HostCallbackTest, LongNameIsCutTo127Characters) {
  CHostServices services(host.Table(), host.Handle(), std::string(200, 'n'));
  std::string context;
  Fire(services, [&] { context = ThreadLogContextText(); });
  EXPECT_EQ(context, std::string(127, 'n'));
}

// A host may fire on a thread that has a context of its own: the wrapper puts it back
// after a normal and after a throwing call, and leaves a context that already is the
// instance's name as it is.
TEST_F(ServicesTest, ContextOfTheHostThreadIsRestored) {
  std::unique_ptr<CTimer> throwing =
      services.CreateTimer([] { throw std::runtime_error("x"); }, true);
  std::string inside;
  std::unique_ptr<CTimer> quiet =
      services.CreateTimer([&] { inside = ThreadLogContextText(); }, true);
  std::vector<std::string> after;
  // A thread of its own, so the contexts set here do not touch the test's thread.
  std::thread thread([&] {
    SetThreadLogContext("previous");
    // Calls the callback directly with the timer as its argument, the way a host would, so the
    // test decides what context the thread has before it.
    timer_cb(quiet.get());
    after.push_back(inside);
    after.push_back(ThreadLogContextText());
    timer_cb(throwing.get());
    after.push_back(ThreadLogContextText());
    // With the instance's own name already set, the callback must leave it there and not clear it
    // on the way out.
    SetThreadLogContext("inst");
    timer_cb(quiet.get());
    after.push_back(ThreadLogContextText());
  });
  // The thread writes to after and inside, so it has to end before they are compared.
  thread.join();
  // In order: the context inside the callable, the one after a normal call, the one after a
  // throwing call, and the one that already was the instance's name.
  EXPECT_EQ(after, (std::vector<std::string>{"inst", "previous", "previous", "inst"}));
  // "previous" stands in front because the exception is logged only after the old context is back.
  EXPECT_EQ(log.Texts(), (std::vector<std::string>{"previoustimer_cb: unexpected exception: x"}));
}

// The callback names serve as test names, so they must be unique and may hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Callbacks, HostCallbackTest,
                         ::testing::Values(Kind{"timer_cb", FireTimer}, Kind{"manual_cb", FireEvent}),
                         [](const auto& info) { return std::string(info.param.callback); });

// A create entry of the host that gives no object: one ERROR line for that object, and
// no entry is ever called with the null object (the fake host fails the test on one).
struct FailedCreate {
  const char* kind;
  std::size_t offset;  // the create entry that gives null
  const char* line;    // the ERROR line, once
  // Makes the object through the factory and uses every operation it has; `answers`
  // collects what completions report.
  std::function<void(CHostServices&, std::vector<std::string>& answers)> use;
  // What the completions must have reported, in order; empty where the use function collects
  // nothing.
  std::vector<std::string> answers;
};

// Lets gtest show the kind in place of the bytes of the struct.
void PrintTo(const FailedCreate& c, std::ostream* os) { *os << c.kind; }

// Joins the common fixture with the parameter, so host, services and log are new for each row.
class ServicesFailedCreate : public HostServicesTest,
                             public ::testing::WithParamInterface<FailedCreate> {};

TEST_P(ServicesFailedCreate, NoNullObjectReachesTheHostAndOneLineSaysSo) {
  const FailedCreate& c = GetParam();
  // Set before the use function, which is where the create entry is called.
  host.FailCreate(c.offset);
  std::vector<std::string> answers;
  c.use(services, answers);
  // One call in all means that no later operation got through to the host; it also makes index 0
  // valid below.
  ASSERT_EQ(host.Calls().size(), 1u) << ::testing::PrintToString(host.Calls());
  EXPECT_EQ(host.Calls()[0].rfind("+", 0), 0u);
  EXPECT_NE(host.Calls()[0].find(" -> null"), std::string::npos) << host.Calls()[0];
  // Compares the whole list, so a repeated line for the same object would fail.
  EXPECT_EQ(log.Texts(), (std::vector<std::string>{c.line}));
  EXPECT_EQ(answers, c.answers);
}

// The factory returns null here and no wrapper, so this is all a caller can check; the event and
// the notifier do the same.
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

// The factory still gives a request. Its setters and Close must stay silent, while Send has to
// report the failure through the completion, or a caller would wait for an answer that never
// comes.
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

// Read answers with false and the same "unsupported host" text as for a host that lacks the reader
// entries.
void UseFileRead(CHostServices& services, std::vector<std::string>& answers) {
  std::unique_ptr<CHostFileRead> reader = services.CreateFileRead();
  reader->SetTexts("a", "b");
  reader->SetFlag(true);
  reader->Read("f", [&](bool ok, const std::string&, const std::string& message) {
    answers.push_back(std::to_string(ok) + " " + message);
  });
}

// Listening by raw address and by port are separate paths to the host, so both are tried on the
// server without a host object.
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

// Open has no result to check, so the failure is seen in Query, Send and Forward.
void UseEventSocket(CHostServices& services, std::vector<std::string>&) {
  std::unique_ptr<CEventSocket> socket = services.CreateEventSocket();
  socket->Open(5, 1, [](int, const std::string&) {});
  EXPECT_FALSE(socket->Query());
  EXPECT_EQ(socket->Send("x"), 0);
  EXPECT_EQ(socket->Forward(2, nullptr), 0);
}

// A row's offset has to be the create entry its use function reaches. For the notifier that is
// 0xc0, the entry with the flag, which is preferred while the table has it. Only the request and
// the reader report through completions, so the other rows expect no answers.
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
