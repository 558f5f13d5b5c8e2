// The writers of the kill loop and the check of what they leave.
//
// A writer saves a document of its own to "state.json" in one folder, over and over,
// as an instance saves its state, until it is killed. Its document is large enough
// that writing it takes many writes, so a kill often lands in the middle of one.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "settings/json_types.h"

namespace savekill {

// The document writer `writer` saves the `serial`-th time.
JsonDocument WriterDocument(int writer, std::int64_t serial);

// [any-thread] The file a writer makes once it has tried its first save, so that the
// test knows it is at work.
std::filesystem::path ReadyMark(const std::filesystem::path& folder, int writer);

// Saves to `folder` until killed (or, should the test that started it be gone, for two
// minutes at most). Returns nonzero only when it could not start or was never killed.
int RunWriter(const std::filesystem::path& folder, int writer);

// Whether "state.json" in `folder` holds a whole document of a writer; `why` says what
// is wrong otherwise.
bool HoldsAWholeState(const std::filesystem::path& folder, std::string& why);

}  // namespace savekill
