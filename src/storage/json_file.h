// Whole JSON documents to and from a named file of a storage provider.
//
// ReadJSONDocument reads and parses a file once; LoadJSONFile does the same with a
// short series of retries for failures that can pass (a file that another writer is
// replacing, an interrupted read); SaveJSONFile writes a document pretty-printed to
// a temporary file of its own (storage/temporary_name.h) and only then renames it over
// the name, so the file is only ever replaced by a complete text, also while another
// process saves it. All report failure through the provider's error code and ErrorText.
//
// [any-thread] They use the provider without a lock: the caller keeps other users of
// the provider away for the whole call. LoadJSONFile sleeps on the calling thread.
#pragma once

#include <filesystem>
#include <functional>

#include "settings/json_types.h"
#include "storage/preset_provider.h"
#include "storage/stale_temporaries.h"

// [any-thread] True when the file was read and parsed into `document` by ParseJson:
// strict JSON in valid UTF-8 (a leading byte-order mark is skipped), nested at most
// kMaxJsonDepth levels. On failure the document keeps its value and the provider's
// error code says why: ENOENT when it gave no stream, -11 for an empty file, -10, -12
// or -13 for parse errors (detail text "JSON Parsing error <code>:<text> @offset=<n>",
// " [truncated?]" for -13; -10 with "JSON Parsing error 16:Nesting deeper than 256
// levels. @offset=<n>" for a text nested too deep), the read error's errno (else EIO)
// when the stream failed.
bool ReadJSONDocument(CPreset_Provider& provider, JsonDocument& document,
                      const std::filesystem::path& path);

// [any-thread] ReadJSONDocument, retried after 5, 10, 20 and 40 ms for the errors a file
// in the middle of being replaced gives (-13, -11, EINTR, EAGAIN, EBUSY, EPIPE; every
// error inside a container), once after 5 ms for other errors except EPERM, ENOENT and
// EACCES. Never retried, not even in a container: -10, and a name that holds no regular
// file (EISDIR, ENXIO, ELOOP). Each retry is announced by a WARN line.
bool LoadJSONFile(CPreset_Provider& provider, JsonDocument& document,
                  const std::filesystem::path& path);

// [any-thread] Writes `document` (4 blanks of indentation, at most 13 decimals, no final
// line feed) to a new temporary file of this save's own (NewTemporaryName, created
// where nothing is: what another writer made is never written, renamed or removed) and
// renames it over `path`. After the write, the temporary file must exist before the
// rename, so a write the back end silently dropped never replaces anything. Any failure
// removes this save's temporary file and leaves `path` as it was: EROFS when read-only,
// EINVAL for an empty path, EIO when the writer refuses a number (NaN, infinity) or the
// written file is missing, EEXIST when no free temporary name was found, else the
// failing step's own code. `before_replace`, when given, runs once the temporary file
// is complete and before the rename; a nonzero result fails the save with that code.
// After it and right before the rename, temporary files that killed writers left long
// ago are removed (RemoveStaleTemporaries) when `cleanup` says it is due, and at every
// save when there is no `cleanup` (the caller keeps no schedule of its own).
bool SaveJSONFile(CPreset_Provider& provider, const JsonDocument& document,
                  const std::filesystem::path& path,
                  const std::function<int()>& before_replace = {},
                  CCleanupSchedule* cleanup = nullptr);

// Test seam: what LoadJSONFile asks of its surroundings.
struct JsonLoadEnvironment {
  bool (*in_container)();        // the container check (RunningInContainer)
  void (*sleep_ms)(int millis);  // blocks the calling thread
};

// [control-thread] Installs `environment` for every later LoadJSONFile; null restores
// the real one. Returns the one installed before (null for the real one).
const JsonLoadEnvironment* SetJsonLoadEnvironment(const JsonLoadEnvironment* environment);
