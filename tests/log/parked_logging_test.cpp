// Parking the host's log function and level at the end of a host's use, and bringing
// them back when use begins again, decided by what the loader says of the function's
// module then (replaced here through the platform's seams).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "log/log.h"
#include "log/log_setup.h"
#include "log/logger.h"
#include "platform/code_module.h"
#include "platform/module_stay.h"

namespace {

std::atomic<int> g_lines{0};
void CountLine(std::int32_t, const char*) { g_lines.fetch_add(1); }

// What the fake loader answers: the module of any address when it is connected, whether
// the watch can begin at the park, and whether the module stayed until the resume.
platform::CodeModule g_module;
platform::CodeModule FakeQuery(const void*) { return g_module; }
bool g_watch_begins = true;
bool g_stayed = true;
// What the library asked it.
int g_watches = 0, g_stay_questions = 0;
const void* g_watched_address = nullptr;
platform::CodeModule g_watched_module;
const void* g_asked_address = nullptr;

bool FakeWatch(const void* address, const platform::CodeModule& module) {
  ++g_watches;
  g_watched_address = address;
  g_watched_module = module;
  return g_watch_begins;
}
bool FakeStayed(const void* address) {
  ++g_stay_questions;
  g_asked_address = address;
  return g_stayed;
}

// How often the library was about to wait for the loader.
std::atomic<int> g_loader_waits{0};
void CountLoaderWait() { g_loader_waits.fetch_add(1); }

const platform::CodeModule kHostModule{0x7f0000000000};
const platform::CodeModule kProgram{0x560000000000, true};
const platform::CodeModule kNoModule{};
const void* const kCountLine = reinterpret_cast<const void*>(&CountLine);

class ParkedLogging : public ::testing::Test {
 protected:
  ParkedLogging() : saved_level_(GetSavedLogLevel()) {
    platform::SetModuleQueryForTesting(&FakeQuery);
    platform::SetModuleStayQueriesForTesting({&FakeWatch, &FakeStayed});
    platform::SetLoaderWaitHookForTesting(&CountLoaderWait);
    g_watch_begins = g_stayed = true;
  }
  ~ParkedLogging() override {
    InstallHostLogCallback(nullptr);
    SetLogLevel(saved_level_);
    platform::SetModuleQueryForTesting(nullptr);
    platform::SetModuleStayQueriesForTesting({});
    platform::SetLoaderWaitHookForTesting(nullptr);
  }
  // Whether a line of level 9 reaches the function.
  static bool LineArrives() {
    const int before = g_lines.load();
    LOGM(LL_VERB5, "line");
    return g_lines.load() > before;
  }

 private:
  LogLevel saved_level_;
};

TEST_F(ParkedLogging, TheFunctionAndLevelComeBackOnlyWhenTheLoaderShowsItsModuleStayed) {
  const struct {
    const char* name;
    platform::CodeModule at_connect;
    bool watch_begins, stayed;  // the loader's answers at the park and at the resume
    bool descriptor_requested;
    bool back;
  } cases[] = {
      {"the module stayed", kHostModule, true, true, false, true},
      {"the module stayed, VORTAN_Plugin_Init", kHostModule, true, true, true, true},
      {"unloaded, maybe loaded again at its base", kHostModule, true, false, false, false},
      {"gone before the park", kHostModule, false, true, false, false},
      {"memory a runtime made, one load", kNoModule, true, false, false, true},
      {"memory a runtime made, VORTAN_Plugin_Init", kNoModule, true, true, true, false},
      // Never unloaded: the loader is not asked, and would not be believed.
      {"the program, VORTAN_Plugin_Init", kProgram, false, false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_module = c.at_connect;
    g_watch_begins = c.watch_begins;
    g_stayed = c.stayed;
    g_watches = g_stay_questions = 0;
    g_watched_address = g_asked_address = nullptr;
    SetLogLevel(LL_VERB5);
    InstallHostLogCallback(&CountLine);
    ASSERT_TRUE(LineArrives());
    ParkHostLogging();
    EXPECT_FALSE(LineArrives());
    EXPECT_EQ(GetSavedLogLevel(), LL_INFO);
    ResumeHostLogging(c.descriptor_requested);
    EXPECT_EQ(LineArrives(), c.back);
    EXPECT_EQ(GetSavedLogLevel(), c.back ? LL_VERB5 : LL_INFO);
    EXPECT_EQ(CLogger::Instance()->GetLevel(), GetSavedLogLevel());
    // The loader watches the module noted at the connection from the park on, and is
    // asked at the resume only about a watch that began; nothing in no module, nor in
    // the program, is watched.
    const bool watched = c.at_connect.InModule() && !c.at_connect.program;
    EXPECT_EQ(g_watches, watched ? 1 : 0);
    if (watched) {
      EXPECT_EQ(g_watched_address, kCountLine);
      EXPECT_EQ(g_watched_module, c.at_connect);
    }
    EXPECT_EQ(g_stay_questions, watched && c.watch_begins ? 1 : 0);
    EXPECT_EQ(g_asked_address, g_stay_questions != 0 ? kCountLine : nullptr);
    InstallHostLogCallback(nullptr);
  }
}

// The loader shows an unload only once it is done, so a resume is preceded by a wait for
// the loader; only where the wait can change the answer: a function of a module parked
// under the loader's watch. Nothing parked, the program's function (never unloaded), or
// the use begun again, never waits.
TEST_F(ParkedLogging, OnlyAWatchedFunctionOfAModuleMakesTheResumeWaitForTheLoader) {
  const struct {
    const char* name;
    bool connected;
    platform::CodeModule at_connect;
    bool watch_begins;
    bool waits;
  } cases[] = {
      {"a function of a module", true, kHostModule, true, true},
      {"its module gone before the park", true, kHostModule, false, false},
      {"memory a runtime made", true, kNoModule, true, false},
      {"a function of the program", true, kProgram, true, false},
      {"no function, a level", false, kHostModule, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_module = c.at_connect;
    g_watch_begins = c.watch_begins;
    InstallHostLogCallback(c.connected ? &CountLine : nullptr);
    g_loader_waits = 0;
    WaitForUnloadsBeforeResume();  // in use: nothing parked
    EXPECT_EQ(g_loader_waits.load(), 0);
    ParkHostLogging();
    WaitForUnloadsBeforeResume();
    EXPECT_EQ(g_loader_waits.load(), c.waits ? 1 : 0);
    ResumeHostLogging(false);
    WaitForUnloadsBeforeResume();
    EXPECT_EQ(g_loader_waits.load(), c.waits ? 1 : 0);
  }
}

TEST_F(ParkedLogging, ALevelParkedWithoutAFunctionGoesOnlyWithANewDescriptor) {
  for (const bool descriptor_requested : {false, true}) {
    InstallHostLogCallback(nullptr);
    SetLogLevel(LL_VERB5);
    ParkHostLogging();
    ResumeHostLogging(descriptor_requested);
    EXPECT_EQ(GetSavedLogLevel(), descriptor_requested ? LL_INFO : LL_VERB5);
  }
}

TEST_F(ParkedLogging, WhatTheHostHandsInMeanwhileWins) {
  g_module = kHostModule;
  SetLogLevel(LL_VERB5);
  InstallHostLogCallback(&CountLine);
  ParkHostLogging();
  SetLogLevel(LL_DEBUG);
  ResumeHostLogging(false);
  EXPECT_EQ(GetSavedLogLevel(), LL_DEBUG);
  EXPECT_TRUE(LineArrives());  // the function came back with the module check

  // A function connected while parked: it stays, and the parked one is gone; the level
  // still follows the parked function's module.
  ParkHostLogging();
  InstallHostLogCallback(nullptr);
  g_stayed = false;
  ResumeHostLogging(false);
  EXPECT_FALSE(LineArrives());
  EXPECT_EQ(GetSavedLogLevel(), LL_INFO);
}

// A level the host hands in while another thread ends and begins use again, over and
// over: once SetLogLevel has returned, no resume puts an older level back, and the
// loggers end with the level in force, also when two levels are set at once.
TEST_F(ParkedLogging, ALevelHandedInWinsOverRacingResumesConcurrent) {
  g_module = kHostModule;
  SetLogLevel(LL_DEBUG);
  InstallHostLogCallback(&CountLine);
  std::atomic<bool> level_set{false};
  std::atomic<int> rounds_after{0};
  std::thread brackets([&] {
    // Park and resume are serialised by their caller, as the library's lock does.
    while (rounds_after.load() < 200) {
      ParkHostLogging();
      ResumeHostLogging(false);
      if (level_set.load()) rounds_after.fetch_add(1);
    }
  });
  std::thread other([] { SetLogLevel(LL_ERROR); });
  SetLogLevel(LL_VERB2);
  other.join();
  level_set.store(true);
  brackets.join();  // its last step was a resume
  const LogLevel level = GetSavedLogLevel();
  EXPECT_TRUE(level == LL_VERB2 || level == LL_ERROR) << level;
  EXPECT_EQ(CLogger::Instance()->GetLevel(), level);
  ASSERT_NE(CAsyncLogger::Instance(), nullptr);
  EXPECT_EQ(CAsyncLogger::Instance()->GetLevel(), level);
}

}  // namespace
