// The options word that every JSON binding function takes and passes on.
#pragma once

#include <cstdint>

using JsonOptions = std::uint32_t;

// Writers: only members already present in the target are written; a present
// non-null value is the pattern for its member.
inline constexpr JsonOptions kJsonSelect = 1u << 0;
// GetJSON: do not refresh the status before writing.
inline constexpr JsonOptions kJsonNoRefresh = 1u << 1;
// Status writers: write the meter members too.
inline constexpr JsonOptions kJsonMeters = 1u << 2;
// Readers: a null parent value makes a member read fail.
inline constexpr JsonOptions kJsonNullParentFails = 1u << 3;
// Change writer of the undo and redo store: "has_undo"/"has_redo" count as changed.
inline constexpr JsonOptions kJsonForceFlags = 1u << 5;
// Readers: an indexed list element beyond the end of the list is skipped.
inline constexpr JsonOptions kJsonSkipBadIndex = 1u << 6;
// JsonMerge: objects are merged member by member instead of replaced.
inline constexpr JsonOptions kJsonMergeObjects = 1u << 7;
// A failing list element (writers) or member (readers) is set aside and the work goes on.
inline constexpr JsonOptions kJsonSetAside = 1u << 8;
