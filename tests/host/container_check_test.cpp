#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "host/container_check.h"

namespace {

namespace fs = std::filesystem;

class ContainerCheck : public ::testing::Test {
 protected:
  ContainerCheck()
      : root(fs::temp_directory_path() /
             ("plugqrnl_container_" +
              std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()))) {
    fs::remove_all(root);
    fs::create_directories(root / "run");
  }
  ~ContainerCheck() override { fs::remove_all(root); }

  void Touch(const fs::path& relative) { std::ofstream(root / relative) << ""; }

  fs::path root;
};

TEST_F(ContainerCheck, NoMarkerMeansNoContainer) { EXPECT_FALSE(DetectContainer(nullptr, root)); }

TEST_F(ContainerCheck, OrchestratorVariableCountsWhateverItsValue) {
  EXPECT_TRUE(DetectContainer("", root));
}

TEST_F(ContainerCheck, EitherMarkerFileCounts) {
  Touch(".dockerenv");
  EXPECT_TRUE(DetectContainer(nullptr, root));
  fs::remove(root / ".dockerenv");
  Touch("run/.containerenv");
  EXPECT_TRUE(DetectContainer(nullptr, root));
}

TEST_F(ContainerCheck, UnreadableRootCountsAsAbsent) {
  EXPECT_FALSE(DetectContainer(nullptr, root / std::string(300, 'x') / "missing"));
}

}  // namespace
