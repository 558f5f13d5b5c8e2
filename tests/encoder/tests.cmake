# The binding tests load the real stand-in from beside the executable and read its
# journal through its test-only exports; the variants lacking one export must exist.
target_link_libraries(test_encoder PRIVATE QuarnelEncoder)
add_dependencies(test_encoder QuarnelEncoderNoReload QuarnelEncoderNoLogger QuarnelEncoderNoTilt)
