# The C-ABI host tests load the built plug-in at run time, beside the stand-in encoder
# library, and reach it only through its exports and descriptor. The C file proves
# that the boundary header is valid C11.
add_dependencies(test_abi plugqrnl QuarnelEncoder)
target_sources(test_abi PRIVATE ${CMAKE_CURRENT_LIST_DIR}/abi_c11_check.c)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/abi_c11_check.c PROPERTIES
  COMPILE_OPTIONS "-std=c11;-pedantic-errors")
# The stand-in's test exports steer the library that the plug-in loads (the same file,
# so the same module in the process).
target_link_libraries(test_abi PRIVATE QuarnelEncoder)
