// test_save_kill: the kill-loop test; run with --writer FOLDER N it is writer N instead.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

#include "save_kill/state_writer.h"

int main(int argc, char** argv) {
  if (argc == 4 && std::string_view(argv[1]) == "--writer")
    return savekill::RunWriter(argv[2], std::atoi(argv[3]));
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
