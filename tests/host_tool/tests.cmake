# The stand-in host's pieces (tools/host), tested without the plug-in.
target_link_libraries(test_host_tool PRIVATE qrnl_host_lib)
