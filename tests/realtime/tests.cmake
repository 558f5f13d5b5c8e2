# The real-time test drives a real processing instance over the stand-in encoder
# library, loaded from beside the executable.
target_link_libraries(test_realtime PRIVATE QuarnelEncoder)
