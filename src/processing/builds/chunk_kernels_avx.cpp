// The AVX build's kernels (levels avx and avx2). This unit is compiled for AVX alone:
// it also runs on processors without AVX2 or FMA, so 256-bit registers serve
// floating-point work and moves only.
#include "processing/builds/chunk_kernel_forms.h"

PLUGQRNL_DEFINE_CHUNK_KERNELS(isa_avx, Vec256, ChunkBuild::kAvx)
