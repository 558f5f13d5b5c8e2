// InstantJsonLoad: while it lives, LoadJSONFile runs as outside a container and its
// retries do not wait, so a test sees the retry plan of a normal machine at once.
//
//   InstantJsonLoad instant;
//   EXPECT_FALSE(processing->RestoreState());   // retried without sleeping
//
// Its destruction restores the environment installed before. One at a time.
#pragma once

#include "storage/json_file.h"

class InstantJsonLoad {
 public:
  InstantJsonLoad() : previous_(SetJsonLoadEnvironment(&environment_)) {}
  ~InstantJsonLoad() { SetJsonLoadEnvironment(previous_); }
  InstantJsonLoad(const InstantJsonLoad&) = delete;
  InstantJsonLoad& operator=(const InstantJsonLoad&) = delete;

 private:
  static bool OutsideContainer() { return false; }
  static void NoSleep(int) {}

  const JsonLoadEnvironment environment_{&OutsideContainer, &NoSleep};
  const JsonLoadEnvironment* previous_;
};
