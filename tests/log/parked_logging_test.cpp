// Parking the host's log function and level at the end of a host's use, and bringing
// them back when use begins again, decided by what the loader says of the function's
// module then (replaced here through the platform's seam).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "log/log.h"
#include "log/log_setup.h"
#include "log/logger.h"
#include "platform/code_module.h"

namespace {

std::atomic<int> g_lines{0};
void CountLine(std::int32_t, const char*) { g_lines.fetch_add(1); }

// What the fake loader answers for any address.
platform::CodeModule g_module;
platform::CodeModule FakeQuery(const void*) { return g_module; }

const platform::CodeModule kHostModule{0x7f0000000000, "/opt/host/liblog.so"};
const platform::CodeModule kNoModule{};

class ParkedLogging : public ::testing::Test {
 protected:
  ParkedLogging() : saved_level_(GetSavedLogLevel()) {
    platform::SetModuleQueryForTesting(&FakeQuery);
  }
  ~ParkedLogging() override {
    InstallHostLogCallback(nullptr);
    SetLogLevel(saved_level_);
    platform::SetModuleQueryForTesting(nullptr);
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

TEST_F(ParkedLogging, TheFunctionAndLevelComeBackWhenTheirModuleStillHoldsThem) {
  const platform::CodeModule same_file_elsewhere{0x7f0000100000, kHostModule.file};
  const platform::CodeModule other_file_same_base{kHostModule.base, "/opt/other/libx.so"};
  const struct {
    const char* name;
    platform::CodeModule at_connect, at_resume;
    bool descriptor_requested;
    bool back;
  } cases[] = {
      {"the same module", kHostModule, kHostModule, false, true},
      {"the same module after VORTAN_Plugin_Init", kHostModule, kHostModule, true, true},
      {"the module is gone", kHostModule, kNoModule, false, false},
      {"its file loaded at another base", kHostModule, same_file_elsewhere, false, false},
      {"another file at its base", kHostModule, other_file_same_base, false, false},
      {"memory a runtime made, one load", kNoModule, kNoModule, false, true},
      {"memory a runtime made, VORTAN_Plugin_Init", kNoModule, kNoModule, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    g_module = c.at_connect;
    SetLogLevel(LL_VERB5);
    InstallHostLogCallback(&CountLine);
    ASSERT_TRUE(LineArrives());
    ParkHostLogging();
    EXPECT_FALSE(LineArrives());
    EXPECT_EQ(GetSavedLogLevel(), LL_INFO);
    g_module = c.at_resume;
    ResumeHostLogging(c.descriptor_requested);
    EXPECT_EQ(LineArrives(), c.back);
    EXPECT_EQ(GetSavedLogLevel(), c.back ? LL_VERB5 : LL_INFO);
    EXPECT_EQ(CLogger::Instance()->GetLevel(), GetSavedLogLevel());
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
  g_module = kNoModule;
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
