# What a user installs: the plug-in alone, stripped. `cmake --install BUILD --prefix DIR`
# puts plugqrnl.so / plugqrnl.dll into DIR itself (the folder a host loads its plug-ins
# from); `--component debug` adds its debug information as a file of its own beside it
# (plugqrnl.so.debug / plugqrnl.dll.debug, which debuggers find through the plug-in's
# debug link). The stand-in encoder library, the tools and the tests have no install
# rules: a copied folder must never ship the stand-in under the real library's name.
#
# The build keeps bin/plugqrnl.* whole (the tests, the checks of the exports and of the
# instruction sets and the debugger want its symbols); every link of the plug-in also
# writes the two installed files into plugin-install/. Sanitizer builds are not for
# installing and make none.
if(PLUGQRNL_SANITIZE)
  return()
endif()

# Without --prefix the plug-in lands in the build folder, not in /usr/local.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX ${CMAKE_BINARY_DIR}/install CACHE PATH "Where cmake --install puts the plug-in" FORCE)
endif()

set(PLUGQRNL_INSTALL_STAGE ${CMAKE_BINARY_DIR}/plugin-install)
set(PLUGQRNL_INSTALLED ${PLUGQRNL_INSTALL_STAGE}/plugqrnl${CMAKE_SHARED_LIBRARY_SUFFIX})
add_custom_command(TARGET plugqrnl POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PLUGQRNL_INSTALL_STAGE}
  COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:plugqrnl> ${PLUGQRNL_INSTALLED}.debug
  # The debug link names the file without its folder and carries its checksum.
  COMMAND ${CMAKE_OBJCOPY} --strip-unneeded --add-gnu-debuglink=${PLUGQRNL_INSTALLED}.debug
          $<TARGET_FILE:plugqrnl> ${PLUGQRNL_INSTALLED}
  VERBATIM)

install(FILES ${PLUGQRNL_INSTALLED} DESTINATION . COMPONENT plugin)
install(FILES ${PLUGQRNL_INSTALLED}.debug DESTINATION . COMPONENT debug EXCLUDE_FROM_ALL)
