/*
 * Makes a uniquely named folder under the system's temporary folder and deletes it with its
 * contents at the end.
 */
#include "support/temp_dir.h"

#include <atomic>
#include <random>
#include <string>
#include <system_error>

TempDir::TempDir() {
  static std::atomic<unsigned> counter{0};
  std::random_device seed;
  const auto base = std::filesystem::temp_directory_path();
  for (;;) {
    const std::string name =
        "plugqrnl-test-" + std::to_string(seed()) + "-" + std::to_string(counter.fetch_add(1));
    path_ = base / name;
    // False means the name already exists, so another is tried; other errors throw.
    if (std::filesystem::create_directory(path_)) return;
  }
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}
