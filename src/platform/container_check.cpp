/*
 * Decides once, during static initialisation, whether container markers are present and serves the
 * stored answer afterwards.
 */
#include "platform/container_check.h"

#include <cstdlib>
#include <system_error>

namespace {

bool PathExists(const std::filesystem::path& path) {
  std::error_code error;
  return std::filesystem::exists(path, error) && !error;
}

// Reads false until this initialiser has run, so static initialisers in other files must not rely
// on it.
const bool g_running_in_container = DetectContainer(std::getenv("KUBERNETES_SERVICE_HOST"), "/");

}  // namespace

bool RunningInContainer() { return g_running_in_container; }

bool DetectContainer(const char* orchestrator_env, const std::filesystem::path& root) {
  if (orchestrator_env) return true;
  return PathExists(root / ".dockerenv") || PathExists(root / "run" / ".containerenv");
}
