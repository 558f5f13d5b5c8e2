/*
 * Turns a ChunkBuild into the texts that tests need: a reason to skip it, a test name and a
 * printed form.
 */
#include "support/cpu_builds.h"

#include "cpu/cpu_level.h"
#include "processing/builds/build_choice.h"

std::string ChunkBuildSkipReason(ChunkBuild build) {
  if (ChunkBuildRunsHere(build)) return {};
  if (const char* missing = FirstMissingCpuFeature(DetectedCpuFeatures(), ChunkBuildLevel(build))) {
    return std::string("processor lacks ") + missing;
  }
  return std::string("detected CPU level is ") + CpuLevelName(DetectCpuLevel());
}

std::string ChunkBuildTestName(ChunkBuild build) {
  std::string name = ChunkBuildName(build);
  for (char& c : name) {
    // gtest accepts only letters, digits and underscores in parameter names.
    if (c == '+') c = '_';
  }
  return name;
}

void PrintTo(ChunkBuild build, std::ostream* os) { *os << ChunkBuildName(build); }
