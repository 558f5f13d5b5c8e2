// The processing host object's reading of host values: several at once from the
// host, and typed reads for the consumer side.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/metadata_store.h"

// [any-thread] Applies the host's list of full names ("object.variable") to the store.
// Names are reduced to the part after their first "."; a name that begins with "."
// only counts when no other pair gives the same reduced name, and within each kind
// the first pair of a name wins. An empty list leaves the store alone and notifies
// nobody; otherwise the store applies the merged list and notifies once.
void ApplyMetadataValues(CMetadataStore& store, const MetadataList& list);

// [any-thread] Consumes the value and reads it as a whole integer in the C library's
// automatic base, clamped to 32 bits ("99999999999" gives 2147483647). None when the
// value is absent, empty or not a whole integer.
std::optional<std::int32_t> ReadMetadataInt(CMetadataStore& store, const std::string& name);

// [any-thread] Consumes the value and reads it as a flag: empty is true; a first
// character "1" is true and "0" false whatever follows; a whole integer is true when
// above 0; the yes/no words; anything else is true. None when the value is absent.
std::optional<bool> ReadMetadataBool(CMetadataStore& store, const std::string& name);
