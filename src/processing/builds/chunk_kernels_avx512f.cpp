// The AVX-512F build's kernels: 512-bit copies and sums, no mask registers, no FMA.
#include "processing/builds/chunk_kernel_forms.h"

PLUGQRNL_DEFINE_CHUNK_KERNELS(isa_avx512f, Vec512, ChunkBuild::kAvx512f)
