# The real-time test drives a real processing instance over the stand-in encoder
# library, loaded from beside the executable. In the rtsan configuration every audio
# entry runs inside a [[clang::nonblocking]] function, and RealtimeSanitizer judges
# at run time what those entries call; the compile-time effect analysis would only
# repeat that for every function without the attribute, so it stays off.
target_link_libraries(test_realtime PRIVATE QuarnelEncoder)
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  target_compile_options(test_realtime PRIVATE -Wno-unknown-warning-option -Wno-function-effects)
endif()
