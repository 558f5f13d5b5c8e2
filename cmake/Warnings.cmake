# Warnings are on everywhere and kept clean.
add_compile_options(-Wall -Wextra)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # RapidJSON's member iterators compare through a member template that accepts either
  # constness, so clang's C++20 reversed-operator rule flags every `it != end` written
  # against them. The comparison is well defined; the warning is about the library's
  # operator shape, not about our code.
  add_compile_options(-Wno-ambiguous-reversed-operator)
endif()
# Float sums must follow the order the code spells out, on every build and platform.
add_compile_options(-ffp-contract=off)
if(WIN32)
  # The DLL and the test executables carry libgcc, libstdc++ and winpthread inside them.
  add_link_options(-static -static-libgcc -static-libstdc++)
endif()
