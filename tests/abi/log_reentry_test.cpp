// A host's log function that calls into the library from inside, on the thread the
// line is delivered on: the call must not wait for the delivery that runs further up
// its own thread, and no line may reach a function disconnected or parked from inside.
// A hang fails the test after a deadline.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>

#include "log/log.h"
#include "log/log_setup.h"
#include "plugin/library_globals.h"
#include "plugin/plugin_callbacks.h"
#include "support/hang_guard.h"
#include "support/plugin_module.h"

namespace {

const PluginDescriptor& D() { return PluginModule::Get().Descriptor(); }

int CheckAcceptedHost() {
  PluginHostInfo info{};
  info.family = 1;
  info.version = 5;
  info.host_vars_compat = 2;
  return D().CheckCompatibility(&info);  // "Host family 1 accepted" at 9
}

// What the acting function does from inside, once, for the line of level 9.
enum class Inside { kLastStaticExit, kDisconnect, kConnectOther, kLog };

std::atomic<bool> g_armed{false};
std::atomic<Inside> g_inside{Inside::kLastStaticExit};
std::atomic<int> g_acting_lines{0};
std::atomic<int> g_other_lines{0};

void OtherLog(std::int32_t, const char*) { g_other_lines.fetch_add(1); }

void ActingLog(std::int32_t, const char* text) {
  g_acting_lines.fetch_add(1);
  if (std::strstr(text, "Host family 1 accepted") == nullptr || !g_armed.exchange(false)) return;
  switch (g_inside.load()) {
    case Inside::kLastStaticExit: D().StaticExit(); break;
    case Inside::kDisconnect: D().SetLoggerCallback(nullptr); break;
    case Inside::kConnectOther: D().SetLoggerCallback(&OtherLog); break;
    case Inside::kLog: CheckAcceptedHost(); break;  // its line is not delivered again here
  }
}

TEST(AbiLogReentry, CallsFromInsideTheLogFunctionReturnAndTakeEffect) {
  const struct {
    const char* name;
    Inside inside;
    bool later_lines;  // whether a later line reaches the acting function
  } cases[] = {
      {"the last StaticExit", Inside::kLastStaticExit, false},
      {"SetLoggerCallback(null)", Inside::kDisconnect, false},
      {"SetLoggerCallback(another)", Inside::kConnectOther, false},
      {"a call that logs", Inside::kLog, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    D().SetLogLevel(10);
    D().SetLoggerCallback(&ActingLog);
    ASSERT_EQ(D().StaticInit(), 1);
    g_inside.store(c.inside);
    g_other_lines.store(0);
    g_armed.store(true);
    g_acting_lines.store(0);
    ASSERT_TRUE(FinishesWithin(kHangDeadline, [] { CheckAcceptedHost(); }, [] {}))
        << "the call from inside the log function waited for its own thread";
    EXPECT_EQ(g_acting_lines.load(), 1) << "the function was entered again on its own thread";
    CheckAcceptedHost();
    EXPECT_EQ(g_acting_lines.load(), c.later_lines ? 2 : 1);
    EXPECT_EQ(g_other_lines.load(), c.inside == Inside::kConnectOther ? 1 : 0);
    if (c.inside == Inside::kLastStaticExit) {
      // Parked from inside: the next use brings it back.
      ASSERT_EQ(D().StaticInit(), 1);
      CheckAcceptedHost();
      EXPECT_EQ(g_acting_lines.load(), 2);
    }
    D().StaticExit();
    D().SetLoggerCallback(nullptr);
  }
}

// The same in this process's own copy of the library, for a line that StaticInit's
// initialisation writes while it holds the library's lock: the function may end the
// use (and begin it again) on that thread. The initialisation runs once; the counts
// stay balanced.
int g_initialisations = 0;
std::atomic<bool> g_begin_again{false};
int g_begin_again_result = -1;

void EndUseOnInitialisationLine(std::int32_t, const char* text) {
  if (std::strstr(text, "initialising") == nullptr || !g_armed.exchange(false)) return;
  plugqrnl_StaticExit();
  if (g_begin_again.load()) g_begin_again_result = plugqrnl_StaticInit();
}

TEST(LibraryLogReentry, TheLogFunctionMayEndTheUseForALineOfTheInitialisation) {
  const LogLevel saved_level = GetSavedLogLevel();
  SetLogLevel(LL_INFO);
  const LibraryInitialisation original = SetLibraryInitialisationForTesting([] {
    ++g_initialisations;
    LOGM(LL_INFO, "initialising");
    return true;
  });
  for (const bool begin_again : {false, true}) {
    SCOPED_TRACE(begin_again ? "StaticExit, then StaticInit" : "StaticExit");
    g_initialisations = 0;
    g_begin_again.store(begin_again);
    g_begin_again_result = -1;
    InstallHostLogCallback(&EndUseOnInitialisationLine);
    g_armed.store(true);
    int result = -1;
    ASSERT_TRUE(FinishesWithin(kHangDeadline, [&] { result = plugqrnl_StaticInit(); }, [] {}))
        << "StaticInit waited for its own thread";
    EXPECT_EQ(result, 1);
    EXPECT_EQ(g_initialisations, 1);
    if (begin_again) {
      // Raised from 0 again inside: not yet ready, and no second initialisation.
      EXPECT_EQ(g_begin_again_result, 0);
      plugqrnl_StaticExit();
    }
    // The count is back where the calls leave it: at 0, the next StaticInit initialises.
    EXPECT_EQ(plugqrnl_StaticInit(), 1);
    EXPECT_EQ(g_initialisations, 2);
    plugqrnl_StaticExit();
    InstallHostLogCallback(nullptr);
  }
  SetLibraryInitialisationForTesting(original);
  SetLogLevel(saved_level);
}

}  // namespace
