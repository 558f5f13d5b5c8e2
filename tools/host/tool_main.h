// The start of qrnl-host and qrnl-receive. The platform's entry point (posix/ or win/)
// hands the arguments over as UTF-8, whatever the system's code page, to RunTool, which
// runs the tool's own ToolMain so that no exception ends a tool through terminate: it
// becomes one error line and exit 1.
#pragma once

#include <string>
#include <vector>

// Each tool defines these two (host_main.cpp, receive_main.cpp). `args`: the command
// line without the program name, in UTF-8.
extern const char* const kToolName;  // "qrnl-host"
int ToolMain(const std::vector<std::string>& args);

// [control-thread] ToolMain(args) with a closed stdin replaced by an empty one
// (hostplat::OccupyClosedStdin) and SIGPIPE and SIGXFSZ ignored (hostplat::IgnoreWriteSignals);
// 1 after "<tool>: error: <what>" when it threw.
int RunTool(const std::vector<std::string>& args);
