// TempDir: a fresh, empty folder for one test, removed with everything in it when the
// object goes.
//
//   TempDir dir;
//   std::filesystem::path file = dir.path() / "state.json";
#pragma once

#include <filesystem>

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};
