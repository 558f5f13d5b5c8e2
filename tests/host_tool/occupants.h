// What a test puts at a name before a tool meets it there: things no tool may read
// through, write through, wait on or remove.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "support/hang_guard.h"

// Puts an occupant at `at`; `outside` is a regular file beside the folder that holds `at`.
using Occupy = void (*)(const std::filesystem::path& at, const std::filesystem::path& outside);

#ifndef _WIN32
inline void LinkToOutside(const std::filesystem::path& at, const std::filesystem::path& outside) {
  std::filesystem::create_symlink(outside, at);
}
inline void Fifo(const std::filesystem::path& at, const std::filesystem::path&) {
  ASSERT_TRUE(MakeFifo(at));
}
#endif
