if(PLUGQRNL_SANITIZE STREQUAL "address")
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
elseif(PLUGQRNL_SANITIZE STREQUAL "thread")
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(PLUGQRNL_SANITIZE STREQUAL "fuzzer")
  # libFuzzer (clang only): everything is instrumented for coverage, ASan and UBSan;
  # the fuzz targets in tests/fuzz add the fuzzer's own main.
  # Pointer overflow stays recoverable so that tests/fuzz/ubsan.supp can name the one
  # known case inside RapidJSON (an offset added to its empty stack's null pointer);
  # the fuzzers run with halt_on_error, so any other report still stops them.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined -fsanitize-recover=pointer-overflow)
  add_link_options(-fsanitize=address,undefined)
elseif(PLUGQRNL_SANITIZE STREQUAL "realtime")
  # RealtimeSanitizer (clang 20 and later): every function marked [[clang::nonblocking]]
  # and everything it calls must not allocate, lock, wait or make a system call.
  add_compile_options(-fsanitize=realtime -fno-omit-frame-pointer)
  add_link_options(-fsanitize=realtime)
  add_compile_definitions(PLUGQRNL_RTSAN=1)
elseif(NOT PLUGQRNL_SANITIZE STREQUAL "")
  message(FATAL_ERROR "Unknown PLUGQRNL_SANITIZE value '${PLUGQRNL_SANITIZE}'")
endif()
