# The stage tests load the real stand-in from beside the executable and read its
# journal through its test-only exports.
target_link_libraries(test_stage PRIVATE QuarnelEncoder)
