#include "encoder/encoder_library.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cpu/cpu_level.h"
#include "encoder_standin/standin_test_api.h"
#include "platform/dynamic_library.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "text/module_path.h"

namespace fs = std::filesystem;

namespace {

std::string LibraryFile(const char* base) { return PlatformLibraryFileName(base); }

// The entries in binding order: R1..R21, then O1..O13.
std::vector<void*> RequiredEntries(const CEncoderLibrary& l) {
  // The order must follow the binding order, because BoundPrefix reads a position in this list as
  // progress. The casts let pointers of different function types share one vector.
  return {reinterpret_cast<void*>(l.qrnlEncoderGetVersionNumberString),
          reinterpret_cast<void*>(l.qrnlEncoderCreateInstance),
          reinterpret_cast<void*>(l.qrnlEncoderInitialize),
          reinterpret_cast<void*>(l.qrnlEncoderDeleteInstance),
          reinterpret_cast<void*>(l.qrnlEncoderResetStream),
          reinterpret_cast<void*>(l.qrnlEncoderFeedMpx),
          reinterpret_cast<void*>(l.qrnlEncoderAddDestination),
          reinterpret_cast<void*>(l.qrnlEncoderSetDestinationQoSEnabled),
          reinterpret_cast<void*>(l.qrnlEncoderRemoveDestination),
          reinterpret_cast<void*>(l.qrnlEncoderClearDestinations),
          reinterpret_cast<void*>(l.qrnlEncoderSetIntSetting),
          reinterpret_cast<void*>(l.qrnlEncoderSetBoolSetting),
          reinterpret_cast<void*>(l.qrnlEncoderSetFloatSetting),
          reinterpret_cast<void*>(l.qrnlEncoderSetStringSetting),
          reinterpret_cast<void*>(l.qrnlEncoderGetIntSetting),
          reinterpret_cast<void*>(l.qrnlEncoderGetBoolSetting),
          reinterpret_cast<void*>(l.qrnlEncoderGetFloatSetting),
          reinterpret_cast<void*>(l.qrnlEncoderGetStringSetting),
          reinterpret_cast<void*>(l.qrnlEncoderGetNetworkInterfaceCount),
          reinterpret_cast<void*>(l.qrnlEncoderGetNetworkInterfaceName),
          reinterpret_cast<void*>(l.qrnlEncoderReloadNetworkInterfaces)};
}

std::vector<void*> OptionalEntries(const CEncoderLibrary& l) {
  // SetLoggerCallback comes first and TiltSamples sixth; the counts 0 and 5 expected in
  // MissingExportsStopTheirBlock rest on these positions.
  return {reinterpret_cast<void*>(l.qrnlEncoderSetLoggerCallback),
          reinterpret_cast<void*>(l.qrnlEncoderCreateInstanceWithSRBS),
          reinterpret_cast<void*>(l.qrnlEncoderGetResetMpxPeakLevel),
          reinterpret_cast<void*>(l.qrnlEncoderGetLatestPilotLevel),
          reinterpret_cast<void*>(l.qrnlEncoderGetLatestRdsLevel),
          reinterpret_cast<void*>(l.qrnlEncoderTiltSamples),
          reinterpret_cast<void*>(l.qrnlEncoderSendAncillaryData),
          reinterpret_cast<void*>(l.qrnlEncoderSetPacketCallback),
          reinterpret_cast<void*>(l.qrnlEncoderSetRdsCallback),
          reinterpret_cast<void*>(l.qrnlEncoderTSWrapperCreate),
          reinterpret_cast<void*>(l.qrnlEncoderTSWrapperAddPacket),
          reinterpret_cast<void*>(l.qrnlEncoderTSWrapperGetRaw),
          reinterpret_cast<void*>(l.qrnlEncoderTSWrapperDelete)};
}

// How many entries from the front are bound; checks that all after them are null.
size_t BoundPrefix(const std::vector<void*>& entries) {
  size_t n = 0;
  while (n < entries.size() && entries[n]) ++n;
  // An entry bound after a gap fails the test here with its zero-based index, but the count is
  // still returned, so the caller's own comparison runs too.
  for (size_t i = n; i < entries.size(); ++i) EXPECT_EQ(entries[i], nullptr) << "entry " << i;
  return n;
}

// A temporary folder made the working directory for the fixture's life.
class ScopedWorkingDirectory {
 public:
  ScopedWorkingDirectory() : previous_(fs::current_path()) { fs::current_path(folder_.path()); }
  // The destructor body runs before the members are destroyed, so the process has left the folder
  // by the time folder_ goes. Some platforms refuse to remove a current directory.
  ~ScopedWorkingDirectory() { fs::current_path(previous_); }
  const fs::path& Folder() const { return folder_.path(); }

 private:
  fs::path previous_;
  TempDir folder_;
};

class EncoderLibraryLoad : public testing::Test {
 protected:
  void SetUp() override { qrnlTestReset(); }
  // Tests may leave a failure switch on, as the one with QRNL_TEST_NULL_VERSION does; this reset
  // keeps it from reaching later tests.
  void TearDown() override { qrnlTestReset(); }
  LogCapture log_;
};

TEST_F(EncoderLibraryLoad, LoadsTheStandInBesideTheExecutableAndBindsEveryEntry) {
  CEncoderLibrary library;
  EXPECT_TRUE(LoadEncoderLibrary(library, EncoderLibraryFileName()));
  // The true result above doesn't prove a load, since an absent library gives true as well. Only
  // `loaded` tells the two apart.
  ASSERT_TRUE(library.loaded);
  EXPECT_NE(library.module, nullptr);
  EXPECT_EQ(BoundPrefix(RequiredEntries(library)), 21u);
  EXPECT_EQ(BoundPrefix(OptionalEntries(library)), 13u);
  EXPECT_TRUE(log_.Contains("Loaded Quarnel Encoder library 1.0.0-standin"));
  EXPECT_NE(DetectCpuLevel(), CPU_LEVEL_INVALID);

  // Loaded once: a second call neither loads nor logs again.
  qrnlTestClearJournal();
  // The first load's line is still captured and would make the check for a second one fail.
  log_.Clear();
  EXPECT_TRUE(LoadEncoderLibrary(library, EncoderLibraryFileName()));
  EXPECT_TRUE(StandinJournal().empty());
  EXPECT_FALSE(log_.Contains("Quarnel Encoder library"));
}

TEST_F(EncoderLibraryLoad, AbsentLibraryIsReportedAndTheInitialisationStillSucceeds) {
  CEncoderLibrary library;
  const std::string file = LibraryFile("QuarnelEncoderAbsent");
  // True here means that the initialisation may go on without an encoder, not that a library was
  // found.
  EXPECT_TRUE(LoadEncoderLibrary(library, file.c_str()));
  EXPECT_FALSE(library.loaded);
  EXPECT_EQ(library.module, nullptr);
  EXPECT_TRUE(log_.Contains("Failed to load Quarnel Encoder library '" + file + "'"));
  EXPECT_EQ(log_.Count(LL_WARN), 1u);
}

TEST_F(EncoderLibraryLoad, AbsolutePathIsTriedOnceOnly) {
  const fs::path beside = GetModulePath().parent_path();
  ASSERT_FALSE(beside.empty());
  CEncoderLibrary library;
  // The file exists beside the executable, but not where the absolute path points.
  const fs::path elsewhere = fs::temp_directory_path() / "plugqrnl-none" / EncoderLibraryFileName();
  EXPECT_FALSE(library.Load(elsewhere));
  EXPECT_FALSE(library.loaded);
  EXPECT_EQ(library.module, nullptr);

  // The same object loads after a failed attempt, so a failure leaves nothing behind that blocks
  // the next one.
  EXPECT_TRUE(library.Load(beside / EncoderLibraryFileName()));
  EXPECT_TRUE(library.loaded);
}

TEST_F(EncoderLibraryLoad, RelativePathUsesOnlyItsFileName) {
  CEncoderLibrary library;
  // The folders don't exist, so this can succeed only if they are dropped and the bare file name
  // is looked up.
  EXPECT_TRUE(library.Load(fs::path("no") / "such" / "folder" / EncoderLibraryFileName()));
  EXPECT_TRUE(library.loaded);

  CEncoderLibrary empty_name;
  EXPECT_FALSE(empty_name.Load(fs::path()));
  // A path ending in a separator has an empty file name, so it leaves as little to look up as the
  // empty path does.
  EXPECT_FALSE(empty_name.Load(fs::path("folder/")));
}

struct VariantCase {
  const char* base;
  // Expected both as Load's result and as `loaded` afterwards.
  bool loads;
  size_t required_bound;
  size_t optional_bound;
  LogLevel level;
  const char* line;
};

TEST_F(EncoderLibraryLoad, MissingExportsStopTheirBlock) {
  // Binding stops at the first gap in a block. Without the 21st required entry, 20 are bound, the
  // optional block stays at 0 and the load fails. Without the sixth optional entry, 5 of that
  // block are bound and the load still succeeds, with only a verbose line.
  const VariantCase cases[] = {
      {"QuarnelEncoderNoReload", false, 20, 0, LL_WARN,
       "Error: Missing function in library: qrnlEncoderReloadNetworkInterfaces"},
      {"QuarnelEncoderNoTilt", true, 21, 5, LL_VERB,
       "Quarnel Encoder(optional): Missing function in library: qrnlEncoderTiltSamples"},
      {"QuarnelEncoderNoLogger", true, 21, 0, LL_VERB,
       "Quarnel Encoder(optional): Missing function in library: qrnlEncoderSetLoggerCallback"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.base);
    log_.Clear();
    // A fresh object for each variant, since entries bound by an earlier one would spoil the
    // counts.
    CEncoderLibrary library;
    EXPECT_EQ(library.Load(fs::path(LibraryFile(c.base))), c.loads);
    EXPECT_EQ(library.loaded, c.loads);
    EXPECT_NE(library.module, nullptr);  // a library with a gap stays mapped
    EXPECT_EQ(BoundPrefix(RequiredEntries(library)), c.required_bound);
    EXPECT_EQ(BoundPrefix(OptionalEntries(library)), c.optional_bound);
    const auto lines = log_.Lines();
    // Load itself logs just the gap, even when it succeeds. The assertion also guards the access
    // to lines[0].
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, c.level);
    EXPECT_EQ(lines[0].text, c.line);
  }
}

TEST_F(EncoderLibraryLoad, LibraryOnlyInTheWorkingDirectoryIsNotLoaded) {
  const fs::path original = GetModulePath().parent_path() / EncoderLibraryFileName();
  ScopedWorkingDirectory cwd;
  const std::string planted = LibraryFile("QuarnelEncoderPlanted");
  // The copy is a loadable library under a name used nowhere else, so a refusal can only come from
  // where it lies, not from what it contains.
  fs::copy_file(original, cwd.Folder() / planted);

  CEncoderLibrary library;
  EXPECT_FALSE(library.Load(fs::path(planted)));
  EXPECT_EQ(library.module, nullptr);
  EXPECT_TRUE(LoadEncoderLibrary(library, planted.c_str()));
  EXPECT_FALSE(library.loaded);
  EXPECT_TRUE(log_.Contains("Failed to load Quarnel Encoder library '" + planted + "'"));
}

TEST_F(EncoderLibraryLoad, LibraryWithoutVersionTextLogsAnEmptyVersion) {
  qrnlTestSetFailures(QRNL_TEST_NULL_VERSION);
  CEncoderLibrary library;
  EXPECT_TRUE(LoadEncoderLibrary(library, EncoderLibraryFileName()));
  EXPECT_TRUE(library.loaded);
  const auto lines = log_.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, LL_INFO);
  // The text ends right after the space: a null version is logged as nothing.
  EXPECT_EQ(lines[0].text, "Loaded Quarnel Encoder library ");
}

TEST_F(EncoderLibraryLoad, GetRequiredProcNamesTheMissingFunction) {
  CEncoderLibrary library;
  ASSERT_TRUE(library.Load(fs::path(EncoderLibraryFileName())));
  EXPECT_NE(GetRequiredProc(library.module, "qrnlEncoderFeedMpx"), nullptr);
  try {
    GetRequiredProc(library.module, "qrnlEncoderNoSuchThing");
    // Reached only if no exception was thrown; one of another type would escape the handler and
    // fail the test too.
    FAIL() << "no error";
  } catch (const EncoderMissingFunction& e) {
    EXPECT_STREQ(e.what(), "Missing function in library: qrnlEncoderNoSuchThing");
  }
}

TEST_F(EncoderLibraryLoad, ResetForgetsTheModuleButKeepsTheEntries) {
  CEncoderLibrary library;
  ASSERT_TRUE(library.Load(fs::path(EncoderLibraryFileName())));
  library.Reset();
  EXPECT_FALSE(library.loaded);
  EXPECT_EQ(library.module, nullptr);
  // A non-null entry is therefore no sign of a loaded library; code must go by `loaded`.
  EXPECT_NE(library.qrnlEncoderFeedMpx, nullptr);
}

TEST(EncoderLibraryName, NamesThePlatformsFile) {
#if defined(_WIN32)
  EXPECT_STREQ(EncoderLibraryFileName(), "QuarnelEncoder.dll");
#else
  EXPECT_STREQ(EncoderLibraryFileName(), "libQuarnelEncoder.so");
#endif
}

}  // namespace
