/*
 * Checks DetectContainer against a temporary directory passed as the root, so marker files on the
 * machine running the tests have no say.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/container_check.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

class ContainerCheck : public ::testing::Test {
 protected:
  ContainerCheck() { fs::create_directories(root / "run"); }

  void Touch(const fs::path& relative) { std::ofstream(root / relative) << ""; }

  TempDir dir;
  // Bound to the path of dir, so dir must stay declared above it.
  const fs::path& root = dir.path();
};

TEST_F(ContainerCheck, NoMarkerMeansNoContainer) { EXPECT_FALSE(DetectContainer(nullptr, root)); }

TEST_F(ContainerCheck, OrchestratorVariableCountsWhateverItsValue) {
  EXPECT_TRUE(DetectContainer("", root));
}

TEST_F(ContainerCheck, EitherMarkerFileCounts) {
  Touch(".dockerenv");
  EXPECT_TRUE(DetectContainer(nullptr, root));
  // With the first marker gone, the second check rests on the other file alone.
  fs::remove(root / ".dockerenv");
  Touch("run/.containerenv");
  EXPECT_TRUE(DetectContainer(nullptr, root));
}

TEST_F(ContainerCheck, UnreadableRootCountsAsAbsent) {
  // A 300-character name exceeds the 255 that common file systems allow, so the lookup itself
  // fails.
  EXPECT_FALSE(DetectContainer(nullptr, root / std::string(300, 'x') / "missing"));
}

}  // namespace
