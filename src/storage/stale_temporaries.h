// The clean-up of the temporary files that writers killed in the middle of a save left
// behind (storage/temporary_name.h).
//
// Such a file stands in no one's way, so it goes only to keep leftovers from piling up:
// a save removes the temporary files of its state file whose time lies more than
// kStaleTemporarySeconds from the wall clock. A save takes moments, so a live writer's
// file is not touched. Should a writer be held up for that long between its creation
// and its rename (a suspended process), or its clock be that far off, another save may
// remove its file: its rename then fails and it reports the failure, and the next save
// writes again, so nothing is lost. No lock is needed, so this works the same in a
// network folder and through the host's preset manager.
//
// When. Listing the storage costs in proportion to what it holds (a folder with many
// other files, a host's preset manager that may ask over the network), far more than
// the save itself. So a storage cleans up at its first save and after that at most once
// in kStaleTemporarySeconds, timed by the steady clock: a wall clock set back or forward
// neither stops the clean-up nor makes every save list the storage. Since the rule
// itself looks that far back, a leftover goes within twice that time.
//
// What is never removed. The rule removes files that no one has written for an hour;
// it must never reach the file the user's state is in. A user may keep the state file
// under any name, a temporary-looking one in the same folder included, and link it in;
// a set-aside of a damaged state file made of such a link leads there too. So a
// temporary-looking file stays while the state file's name or a set-aside name leads to
// it: the entry at the name, every link on the way and the file at its end. Where the
// storage follows its links by name and tells its files apart (a folder), each way is
// followed with the file layer and files are told apart by identity. Where it cannot
// (the host's preset manager, which may read through links it never shows; a link whose
// target cannot be read), a file is kept unless its bytes can be read and differ from
// those of the state file and of every set-aside. When a way cannot be followed to its
// end (a look that failed), every temporary-looking file stays until the next clean-up.
// Anything a link leads to stops being protected once no such name leads to it: after
// the first save replaced a linked state file by a file of its own, a temporary-looking
// file the link led to is a leftover like any other (its settings were taken over).
#pragma once

#include <cstdint>
#include <filesystem>

#include "storage/preset_provider.h"

// When one storage cleans up next. Used by one thread at a time (the state storage's
// lock); the steady clock (SteadyClockNs) is a seam tests replace.
class CCleanupSchedule {
 public:
  // Whether a save now cleans up: it never did, or kStaleTemporarySeconds have passed on
  // the steady clock since it last did.
  bool Due() const;
  // Notes a clean-up now.
  void NoteCleaned();
  // The next save cleans up (the storage behind it changed).
  void Reset() { cleaned_ = false; }

 private:
  bool cleaned_ = false;
  std::int64_t last_ns_ = 0;
};

// [any-thread] Removes the temporary files of `name` that the storage lists and whose
// time lies more than kStaleTemporarySeconds from the wall clock, except `own` (the
// calling save's) and those the names above lead to, each with an INFO line; a file
// that cannot be removed is left for a later clean-up. Returns how many were removed.
// The provider's error code is left as its operations set it; uses the provider without
// a lock, like the JSON file functions.
int RemoveStaleTemporaries(CPreset_Provider& provider, const std::filesystem::path& name,
                           const std::filesystem::path& own = {});
