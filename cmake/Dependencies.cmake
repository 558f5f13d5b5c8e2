# Dependencies come from Debian's packages; nothing is vendored.
find_path(RAPIDJSON_INCLUDE_DIR rapidjson/document.h
  PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
# RapidJSON's headers are shared by both platforms. The cross build must not see the
# rest of /usr/include, so the headers are reached through a folder that holds only them.
set(RAPIDJSON_ONLY_DIR ${CMAKE_BINARY_DIR}/rapidjson-include)
file(MAKE_DIRECTORY ${RAPIDJSON_ONLY_DIR})
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # Debian's RapidJSON 1.1.0 defines GenericStringRef's copy assignment, which assigns
  # to const members, in a template that is never instantiated. gcc and older clang
  # accept that; clang 19 and later reject it. Clang builds get a copy of the headers
  # in which that one operator is deleted instead (assigning a string reference never
  # compiled anyway); everything else stays Debian's.
  set(RAPIDJSON_DOCUMENT_FAULT
      "GenericStringRef& operator=(const GenericStringRef& rhs) { s = rhs.s; length = rhs.length; }")
  file(REMOVE ${RAPIDJSON_ONLY_DIR}/rapidjson)
  file(COPY ${RAPIDJSON_INCLUDE_DIR}/rapidjson DESTINATION ${RAPIDJSON_ONLY_DIR})
  file(READ ${RAPIDJSON_INCLUDE_DIR}/rapidjson/document.h RAPIDJSON_DOCUMENT)
  string(FIND "${RAPIDJSON_DOCUMENT}" "${RAPIDJSON_DOCUMENT_FAULT}" RAPIDJSON_FAULT_AT)
  if(RAPIDJSON_FAULT_AT EQUAL -1)
    message(STATUS "RapidJSON's document.h needs no patch for clang")
  else()
    string(REPLACE "${RAPIDJSON_DOCUMENT_FAULT}"
           "GenericStringRef& operator=(const GenericStringRef& rhs) = delete;"
           RAPIDJSON_DOCUMENT "${RAPIDJSON_DOCUMENT}")
    file(WRITE ${RAPIDJSON_ONLY_DIR}/rapidjson/document.h "${RAPIDJSON_DOCUMENT}")
  endif()
else()
  file(CREATE_LINK ${RAPIDJSON_INCLUDE_DIR}/rapidjson ${RAPIDJSON_ONLY_DIR}/rapidjson SYMBOLIC)
endif()
add_library(rapidjson INTERFACE)
target_include_directories(rapidjson SYSTEM INTERFACE ${RAPIDJSON_ONLY_DIR})
target_compile_definitions(rapidjson INTERFACE RAPIDJSON_HAS_STDSTRING=1)

find_package(Threads REQUIRED)

if(PLUGQRNL_TESTS)
  if(CMAKE_CROSSCOMPILING)
    # No packaged GoogleTest for mingw: build the sources Debian's googletest package ships.
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
    # Line tables are all anyone needs of GoogleTest's own code (see tests/).
    if(CMAKE_BUILD_TYPE STREQUAL "RelWithDebInfo")
      foreach(target gtest gtest_main gmock gmock_main)
        target_compile_options(${target} PRIVATE -g1)
      endforeach()
    endif()
  else()
    find_package(GTest REQUIRED)
  endif()
endif()

if(PLUGQRNL_BENCH AND NOT WIN32)
  find_package(benchmark REQUIRED)
endif()
