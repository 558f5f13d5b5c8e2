// The temporary files of a save: each save writes its text under a name of its own and
// only then renames it over the file.
//
// Two processes may save the same file at once (two copies of a host on one save path,
// a host and a tool). With one shared temporary name, one writer would remove or
// truncate the other's half-written file and the other would rename it over the file
// and report success. So every save takes a fresh name, created exclusively: a writer
// only ever writes, renames and removes a temporary file it created itself.
//
// The name is the file's name, a dot, the time of the save (seconds since 1970 on the
// wall clock), a dash, 16 lower-case hexadecimal digits of a token that no other save
// of this process uses and that another process cannot guess, and ".tmp":
// "state.json.1717171717-3f2a9c01d4e5b6a7.tmp". It ends in ".tmp", so whatever leaves
// temporary files alone (a backup, a version control ignore list) leaves it alone too.
//
// A writer that is killed between the creation and the rename leaves its temporary file
// behind. It never stands in anyone's way, since no other save uses its name; a later
// save removes it (storage/stale_temporaries.h). Names of any other form (an older
// version's "state.json.tmp" included) are never removed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

// How far from now the time in a temporary name must lie before the file counts as
// left by a save that never finished (either way: a clock set back leaves names from
// the future).
inline constexpr std::int64_t kStaleTemporarySeconds = 60 * 60;

// [any-thread] A temporary name for one save of `name`, stamped with the wall clock
// (platform::SystemTimeMicros). No two calls in one load of the library give the same
// name; names made elsewhere differ by the random part, and the save creates each name
// only where nothing is.
std::filesystem::path NewTemporaryName(const std::filesystem::path& name);

// [any-thread] The time (seconds since 1970) in `candidate` when it is a temporary name
// of `name` as NewTemporaryName makes them; nothing for any other name.
std::optional<std::int64_t> TemporaryNameTime(const std::filesystem::path& name,
                                              const std::filesystem::path& candidate);

// [any-thread] The wall clock (platform::SystemTimeMicros) in whole seconds since 1970,
// as temporary names carry it.
std::int64_t TemporaryNameClock();

// [any-thread] Whether a temporary name's `time` lies more than kStaleTemporarySeconds
// from `now`, either way.
bool IsStaleTemporaryTime(std::int64_t time, std::int64_t now);
