# Level units: the code of one CPU build, compiled for that build's instruction set.
# A unit in src/processing/builds/ whose name ends in _sse42, _avx, _avx2fma or
# _avx512f gets its level's options; every other unit is compiled for the baseline
# (x86-64, SSE2). Level units hold only their build's kernels, in the namespace
# isa_<build>, with no dynamic initialisers: scripts/check-isa verifies in the
# linked plug-in that no instruction of a level appears outside its own symbols.
#
# Kernel units of every build, the SSE2 one included, keep their loops of vector
# stores: without -fno-tree-loop-distribute-patterns gcc turns the silence fill into
# a string instruction, which does not use the build's vector registers.
#
# -mno-popcnt: the levels name vector extensions only; POPCNT is not among them.
# The AVX2+FMA unit gets no -mfma: every float the stage computes must be the same
# in every build, so nothing may be fused (-ffp-contract=off is global as well).
set(PLUGQRNL_LEVEL_OPTIONS_sse2 "")
set(PLUGQRNL_LEVEL_OPTIONS_sse42 -msse4.2 -mno-popcnt)
set(PLUGQRNL_LEVEL_OPTIONS_avx -mavx -mno-popcnt)
set(PLUGQRNL_LEVEL_OPTIONS_avx2fma -mavx2 -mno-fma -mno-popcnt)
set(PLUGQRNL_LEVEL_OPTIONS_avx512f -mavx512f -mno-fma -mno-popcnt)
if(WIN32)
  # The Win64 stack is only 16-byte aligned and mingw's gcc does not realign it for
  # spilled 32- and 64-byte vectors; the assembler turns every aligned vector move
  # into an unaligned one, which is as fast on aligned data and never faults.
  set(PLUGQRNL_LEVEL_OPTIONS_WIN -Wa,-muse-unaligned-vector-move)
endif()

# The store-loop option is gcc's; clang (the fuzz configuration) has no such pass to
# turn off. Clang also drops AVX-512F when FMA is switched off, since it counts FMA as
# part of AVX-512F; there -ffp-contract=off alone keeps products from being fused.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(PLUGQRNL_KEEP_STORE_LOOPS -fno-tree-loop-distribute-patterns)
else()
  set(PLUGQRNL_LEVEL_OPTIONS_avx512f -mavx512f -mno-popcnt)
endif()

function(plugqrnl_apply_level_options sources)
  foreach(src ${sources})
    if(src MATCHES "/processing/builds/[^/]*_(sse2|sse42|avx|avx2fma|avx512f)\\.cpp$")
      set_source_files_properties(${src} PROPERTIES COMPILE_OPTIONS
        "${PLUGQRNL_KEEP_STORE_LOOPS};${PLUGQRNL_LEVEL_OPTIONS_${CMAKE_MATCH_1}};${PLUGQRNL_LEVEL_OPTIONS_WIN}")
    endif()
  endforeach()
endfunction()
