// How the plug-in reaches its few thread-locals (the log context, the cached thread
// id), which every entry from the host touches, the audio thread's included.
//
// A library that a host loads late cannot count on room in the static block that each
// thread receives when it starts: the host and the libraries it loaded earlier may have
// used all of it. A thread-local of the initial-exec model demands that room, and
// without it the whole library fails to load. A thread-local of the default model
// never uses it: the loader makes each thread's copy on that thread's first use, from
// the heap. The Linux build therefore compiles the units that define them with TLS
// descriptors (-mtls-dialect=gnu2, src/CMakeLists.txt): the loader places them in the
// static block when there is room, and then reaching one is a load with no allocation;
// when there is none, it falls back to the heap copy, made once on each thread's first
// use. The library always loads.
//
// The compiler treats a descriptor call as one that keeps every register but its
// result. glibc's fallback does not keep that promise: on a thread's first use it runs
// ordinary C code that may overwrite vector registers (seen with Debian 12's glibc
// 2.36), and a vector value the caller held across the access would silently change.
// So each thread-local is reached only inside a function of its own that carries
// PLATFORM_TLS_ACCESSOR: the compiler may neither inline it nor learn what it
// overwrites, so its callers keep nothing in vector registers across the call, and the
// function itself holds none. scripts/check-dynamic fails when a descriptor call turns
// up anywhere else in plugqrnl.so.
//
// GCC for Windows emulates thread-locals: each thread's copy is allocated on its first
// use there, and the attribute only keeps the code the same on both platforms.
#pragma once

#if defined(__clang__)
// clang does no interprocedural register allocation on x86-64 unless asked to.
#define PLATFORM_TLS_ACCESSOR __attribute__((noinline))
#elif defined(__GNUC__)
// noipa also stops GCC's interprocedural register allocation, which would otherwise let
// callers rely on the function leaving vector registers alone.
#define PLATFORM_TLS_ACCESSOR __attribute__((noipa))
#else
#define PLATFORM_TLS_ACCESSOR
#endif
