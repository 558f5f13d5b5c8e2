// The AVX2+FMA build's kernels. Compiled for AVX2 but without FMA: every float the
// stage computes must match the other builds bit for bit, so nothing is fused.
#include "processing/builds/chunk_kernel_forms.h"

PLUGQRNL_DEFINE_CHUNK_KERNELS(isa_avx2fma, Vec256, ChunkBuild::kAvx2Fma)
