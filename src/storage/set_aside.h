// Keeping a damaged state file: before a save replaces a file that could not be read,
// the file gets a second name beside it, since it may be the user's only copy of
// their settings.
//
// The file is never renamed away: a process killed between that rename and the one
// that puts the new file in place would leave no state file at all, and the next start
// would write the defaults. It is linked where the storage can (a directory on a file
// system with hard links) and copied elsewhere; the state file stays where it is until
// the save's one rename replaces it.
#pragma once

#include <filesystem>

#include "storage/preset_provider.h"

// How many names a damaged file may be kept under: name + ".unreadable", then
// ".unreadable.1" to ".unreadable.9".
inline constexpr int kSetAsideNames = 10;

// [any-thread] The set-aside name number `index` (0 to kSetAsideNames - 1) of `name`.
std::filesystem::path SetAsideName(const std::filesystem::path& name, int index);

// [any-thread] Keeps the file `name` under the first of its set-aside names that is
// free, so no earlier one is ever replaced; when all are taken, logs an ERROR that names
// them and replaces the last, so that the state can still be saved. Returns 0, or the
// errno-numbered code of the failed copy (also the provider's error code); a partial
// copy is removed. Uses the provider without a lock, like the JSON file functions.
int SetAsideUnreadable(CPreset_Provider& provider, const std::filesystem::path& name);
