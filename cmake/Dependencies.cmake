# Dependencies come from Debian's packages; nothing is vendored.
find_path(RAPIDJSON_INCLUDE_DIR rapidjson/document.h
  PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH REQUIRED)
# RapidJSON's headers are shared by both platforms. The cross build must not see the
# rest of /usr/include, so the headers are reached through a folder that holds only them.
set(RAPIDJSON_ONLY_DIR ${CMAKE_BINARY_DIR}/rapidjson-include)
file(MAKE_DIRECTORY ${RAPIDJSON_ONLY_DIR})
file(CREATE_LINK ${RAPIDJSON_INCLUDE_DIR}/rapidjson ${RAPIDJSON_ONLY_DIR}/rapidjson SYMBOLIC)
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
  else()
    find_package(GTest REQUIRED)
  endif()
endif()

if(PLUGQRNL_BENCH AND NOT WIN32)
  find_package(benchmark REQUIRED)
endif()
