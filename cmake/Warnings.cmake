# Warnings are on everywhere and kept clean.
add_compile_options(-Wall -Wextra)
# Float sums must follow the order the code spells out, on every build and platform.
add_compile_options(-ffp-contract=off)
if(WIN32)
  # The DLL and the test executables carry libgcc, libstdc++ and winpthread inside them.
  add_link_options(-static -static-libgcc -static-libstdc++)
endif()
