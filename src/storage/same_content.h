// Whether two names of a storage hold the same bytes, compared piece by piece, so that
// files of any size cost no more memory than a piece each.
#pragma once

#include <filesystem>

#include "storage/preset_provider.h"

enum class ContentMatch {
  kSame,        // both were read to the end and hold the same bytes
  kDifferent,   // both were read, and their bytes differ
  kUnreadable,  // one of them could not be opened or read: nothing is known
};

// [any-thread] Compares the file at `name`, read as the state file is read (through a
// symbolic link at the name), with the one at `other`, read only when a regular file
// sits at that name itself (a link or a FIFO there counts as unreadable). Uses the
// provider without a lock, like the JSON file functions.
ContentMatch CompareContent(CPreset_Provider& provider, const std::filesystem::path& name,
                            const std::filesystem::path& other);
