// The metadata description array handed to the host by GetMetadataInfos.
#pragma once

#include "host/cloud_processing.h"

// [control-thread] 2n+1 text pointers for n entries: each entry's second text, then its
// first, then a null pointer; the texts from the C heap, the array the plug-in's own
// (released by FreeMetadataInfos). Null for an empty list. A failure part-way frees
// everything made so far and throws.
char** MetadataInfoArray(const MetadataInfoList& list);

// [control-thread] Releases a MetadataInfoArray result; null is ignored.
void FreeMetadataInfoArray(char** array);
