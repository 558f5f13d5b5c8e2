// The SSE2 build's kernels: the baseline instruction set, compiled like all shared code.
#include "processing/builds/chunk_kernel_forms.h"

PLUGQRNL_DEFINE_CHUNK_KERNELS(isa_sse2, Vec128, ChunkBuild::kSse2)
