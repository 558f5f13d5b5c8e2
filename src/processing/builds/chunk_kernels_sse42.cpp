// The SSE4.2 build's kernels. This unit is compiled for SSE4.2 without POPCNT (the
// sse42 level does not include it); it groups the sum as the SSE2 build does, so the
// two always agree on whether a chunk is invalid.
#include "processing/builds/chunk_kernel_forms.h"

PLUGQRNL_DEFINE_CHUNK_KERNELS(isa_sse42, Vec128, ChunkBuild::kSse42)
