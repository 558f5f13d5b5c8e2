# The real-time test drives a real processing instance over the stand-in encoder
# library, loaded from beside the executable, and the built plug-in as a host loads it.
target_link_libraries(test_realtime PRIVATE QuarnelEncoder)
add_dependencies(test_realtime plugqrnl)
