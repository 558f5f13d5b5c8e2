# The host-object tests drive a real CMpxProcessing with the stand-in encoder library,
# loaded from beside the executable.
target_link_libraries(test_host PRIVATE QuarnelEncoder)
# The state file's table runs through the stand-in host's preset directory too.
target_link_libraries(test_host PRIVATE qrnl_host_lib)
