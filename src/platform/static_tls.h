// The storage model of the few thread-locals that the audio thread touches.
//
// In a library that the host loads at run time, a thread-local of the default model is
// reached through the dynamic loader, which makes the thread's block on that thread's
// first use of it, and glibc takes the block from the heap: an allocation inside the
// audio thread's first chunk. The initial-exec model puts the variable in the static
// block that every thread receives when it starts; glibc keeps a reserve in that block
// for libraries loaded later (512 bytes by default), and the variables tagged with this
// macro need about 140 bytes of it. GCC for Windows has no such model: thread-locals
// there go through the runtime's emulation, which allocates each thread's copy on its
// first use, and the default stays.
#pragma once

#if defined(__ELF__)
#define PLATFORM_STATIC_TLS __attribute__((tls_model("initial-exec")))
#else
#define PLATFORM_STATIC_TLS
#endif
