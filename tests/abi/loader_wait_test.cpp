// The StaticInit that may bring back a parked log function of a module waits for the
// loader first (an unload under way shows only once done), in this process's own copy
// of the library and with the system's loader. It waits holding none of the library's
// locks: a thread inside a load or unload may end and begin a use and write lines
// meanwhile, and the waiting thread must not hold it up. A function of the program
// comes back without that wait: the program is never unloaded.
#include <gtest/gtest.h>

#include <atomic>

#include "log/log.h"
#include "log/log_setup.h"
#include "platform/code_module.h"
#include "platform/module_stay.h"
#include "plugin/plugin_callbacks.h"
#include "support/hang_guard.h"

namespace {

std::atomic<int> g_lines{0};
void CountLine(std::int32_t, const char*) { g_lines.fetch_add(1); }

// The loader's answer, as if this program's function lay in a library of the host's.
platform::CodeModule AsALibrary(const void* address) {
  platform::CodeModule module = platform::NativeModuleOfAddress(address);
  module.program = false;
  return module;
}

std::atomic<int> g_loader_waits{0};
void CountLoaderWait() { g_loader_waits.fetch_add(1); }

std::atomic<int> g_about_to_wait{0};
std::atomic<bool> g_other_thread_done{false};

// Right before the first StaticInit waits, another thread does what a thread inside the
// loader may do: a use ended and begun again, and a line.
void OnLoaderWait() {
  if (g_about_to_wait.fetch_add(1) != 0) return;  // the other thread's own wait
  g_other_thread_done = FinishesWithin(
      kHangDeadline,
      [] {
        plugqrnl_StaticInit();
        LOGM(LL_INFO, "a line while another thread waits for the loader");
        plugqrnl_StaticExit();
      },
      [] {});
}

TEST(LibraryLoaderWait, AStaticInitWaitsForTheLoaderHoldingNoLockOfTheLibraryConcurrent) {
  const LogLevel saved_level = GetSavedLogLevel();
  SetLogLevel(LL_INFO);
  platform::SetModuleQueryForTesting(&AsALibrary);
  InstallHostLogCallback(&CountLine);  // its module stays
  platform::SetModuleQueryForTesting(nullptr);
  ASSERT_EQ(plugqrnl_StaticInit(), 1);
  plugqrnl_StaticExit();  // parked
  platform::SetLoaderWaitHookForTesting(&OnLoaderWait);
  const int result = plugqrnl_StaticInit();
  platform::SetLoaderWaitHookForTesting(nullptr);
  EXPECT_EQ(result, 1);
  EXPECT_TRUE(g_other_thread_done.load()) << "the other thread waited for the waiting StaticInit";
  EXPECT_EQ(g_about_to_wait.load(), 2);
  // In use: no further wait, and the function came back.
  g_lines = 0;
  ASSERT_EQ(plugqrnl_StaticInit(), 1);
  LOGM(LL_INFO, "back");
  EXPECT_EQ(g_lines.load(), 1);
  EXPECT_EQ(g_about_to_wait.load(), 2);
  plugqrnl_StaticExit();
  plugqrnl_StaticExit();
  InstallHostLogCallback(nullptr);
  SetLogLevel(saved_level);
}

// What the system's loader says of this program's own function: the program, so
// neither a park nor a resume asks the loader anything more.
TEST(LibraryLoaderWait, AFunctionOfTheProgramComesBackWithoutAWait) {
  const LogLevel saved_level = GetSavedLogLevel();
  SetLogLevel(LL_INFO);
  InstallHostLogCallback(&CountLine);
  ASSERT_EQ(plugqrnl_StaticInit(), 1);
  plugqrnl_StaticExit();  // parked
  g_loader_waits = 0;
  platform::SetLoaderWaitHookForTesting(&CountLoaderWait);
  const int result = plugqrnl_StaticInit();
  platform::SetLoaderWaitHookForTesting(nullptr);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(g_loader_waits.load(), 0);
  g_lines = 0;
  LOGM(LL_INFO, "back");
  EXPECT_EQ(g_lines.load(), 1);
  plugqrnl_StaticExit();
  InstallHostLogCallback(nullptr);
  SetLogLevel(saved_level);
}

}  // namespace
