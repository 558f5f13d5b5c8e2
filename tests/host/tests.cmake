# The host-object tests drive a real CMpxProcessing with the stand-in encoder library,
# loaded from beside the executable.
target_link_libraries(test_host PRIVATE QuarnelEncoder)
