// Keeping a damaged state file: before a save replaces a file that could not be read,
// the file gets a second name beside it, since it may be the user's only copy of
// their settings.
//
// The file is not renamed away: a process killed between that rename and the one that
// puts the new file in place would leave no state file at all, and the next start
// would write the defaults. It is linked where the storage can (a directory on a file
// system with hard links; a symbolic link at the name gets the second name itself) and
// copied elsewhere, the text read through a link at the name; the state file stays
// where it is until the save's one rename replaces it.
//
// What holds no text cannot be copied, and never stops a save: a link that leads
// nowhere or to a FIFO is kept as a new link that leads to the same place where the
// storage can make one; a FIFO, a device, or a link where no link can be made, is
// replaced without a copy (WARN). A file that holds text no one may read (EACCES) or
// that fails to read (EIO) is never replaced without being kept. Only a storage that
// will not hand a file out and cannot say why (the host's preset manager gives no
// reason) has the file moved aside by its own rename, the last step before the save's:
// there is no other way to keep it.
//
// One damaged file is kept once. A set-aside holds it when it is a second name of that
// very file (a hard link: it keeps the file when the rename replaces the first name,
// and telling needs no read, so a file nobody may read is found too), or a regular
// file of its own with the same bytes, compared byte for byte: that answer survives a
// restart, needs no record beside the files, and works the same on every provider. So
// saves that keep failing, in this run or the next, add no copies, and only a damaged
// file with other content takes another name. Anything else at a set-aside name (a
// symbolic link, even one to the state file or to a file with the same bytes, a FIFO,
// a directory) keeps nothing and is left alone: the name counts as taken. Only when a
// link sits at the state file's name too, a link with the same target keeps it.
//
// A set-aside never replaces a file it did not make while names are free: a name taken
// by someone else between the look and the link or copy is left to them, and the next
// free name is used. Before the caller renames anything over the damaged file, the
// set-aside's name is put on the disk (its data already is), so a power loss cannot
// keep the rename and lose the set-aside.
#pragma once

#include <filesystem>

#include "storage/preset_provider.h"

// How many names a damaged file may be kept under: name + ".unreadable", then
// ".unreadable.1" to ".unreadable.9".
inline constexpr int kSetAsideNames = 10;

// [any-thread] The set-aside name number `index` (0 to kSetAsideNames - 1) of `name`.
std::filesystem::path SetAsideName(const std::filesystem::path& name, int index);

// [any-thread] Makes sure the file `name` is kept under one of its set-aside names:
// nothing new when one of them already keeps it (see above); else a link or an
// exclusive copy under the first free name (or, see above, a new link, the file moved
// aside, or nothing when it holds no text). When all names hold other files, logs an
// ERROR that names them and replaces the last, so that the state can still be saved.
// The storage's names are synced last. Returns 0 (the provider's error code is then 0
// too): `name` may be replaced; or the errno-numbered code of the failed step (also the
// provider's error code); a partial copy is removed. Uses the provider without a lock,
// like the JSON file functions.
int SetAsideUnreadable(CPreset_Provider& provider, const std::filesystem::path& name);
