// A process that exits while another thread is inside StaticInit, with no encoder
// library beside the plug-in: every StaticInit that raises the count from 0 then looks
// for the library again, reading the plug-in's own file name and the encoder library's,
// and nothing of that may be destroyed under it by the exit. Each exit runs in a child
// process; in the tsan configuration ThreadSanitizer watches it, and a report there
// changes the child's exit code.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/dynamic_library.h"
#include "support/plugin_module.h"
#include "text/module_path.h"

namespace {

constexpr int kExitCode = 3;
constexpr long kRoundsBeforeExit = 20;  // the thread is in full swing by then
constexpr auto kRoundsDeadline = std::chrono::seconds(30);

std::atomic<long> g_rounds{0};

[[noreturn]] void ExitWhileAThreadInitialises(const std::filesystem::path& plugin_file) {
  const DynamicLibraryHandle library = PlatformLoadLibrary(plugin_file);
  const auto init = reinterpret_cast<VORTAN_Plugin_Init_Fn>(
      library ? PlatformGetExport(library, "VORTAN_Plugin_Init") : nullptr);
  if (init == nullptr) std::_Exit(1);
  const PluginDescriptor* d = init();
  std::thread([d] {
    for (;;) {
      d->StaticInit();
      d->StaticExit();
      g_rounds.fetch_add(1);
    }
  }).detach();
  const auto end = std::chrono::steady_clock::now() + kRoundsDeadline;
  while (g_rounds.load() < kRoundsBeforeExit) {
    if (std::chrono::steady_clock::now() > end) std::_Exit(2);
    std::this_thread::yield();
  }
  std::exit(kExitCode);
}

// `from` copied to `to`, unless the copy there is already as new and as long: the child
// runs the test's body again up to the exit, and finds the parent's copy.
void CopyUnlessCurrent(const std::filesystem::path& from, const std::filesystem::path& to) {
  std::error_code error;
  if (std::filesystem::file_size(to, error) == std::filesystem::file_size(from) &&
      std::filesystem::last_write_time(to, error) >= std::filesystem::last_write_time(from))
    return;
  std::filesystem::remove(to, error);
  std::filesystem::create_directories(to.parent_path());
  std::filesystem::copy_file(from, to);
}

TEST(AbiExitConcurrent, AnExitWhileStaticInitLooksForAMissingEncoderLibraryEnds) {
  // A child of its own program, started afresh: no copy of the plug-in is loaded in it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const std::filesystem::path bin = GetModulePath().parent_path();
  const std::filesystem::path folder = bin / "plugin-alone";
  CopyUnlessCurrent(bin / PluginModule::FileName(), folder / PluginModule::FileName());
  for (int i = 0; i < 3; ++i) {
    EXPECT_EXIT(ExitWhileAThreadInitialises(folder / PluginModule::FileName()),
                testing::ExitedWithCode(kExitCode), "");
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

}  // namespace
