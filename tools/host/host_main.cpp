// qrnl-host: the stand-in host. See host_options.h for the command line.
#include <string>
#include <vector>

#include "host_log.h"
#include "host_options.h"
#include "host_run.h"
#include "standard_streams.h"
#include "stdout_check.h"
#include "tool_main.h"

const char* const kToolName = "qrnl-host";

int ToolMain(const std::vector<std::string>& args) {
  auto parsed = ParseHostOptions(args);
  // The variant holds either the error text or the options, so std::get below cannot throw once
  // this branch has returned.
  if (auto* error = std::get_if<std::string>(&parsed)) {
    ToolMessage("error: " + *error);
    WriteStd(StdStream::kErr, "Try 'qrnl-host --help' for more information.\n");
    return kExitUsage;
  }
  const HostOptions& options = std::get<HostOptions>(parsed);
  // Help is looked at first, so -h together with -V prints the usage text.
  if (options.help) {
    WriteStd(StdStream::kOut, HostUsage());
    return StdoutWritten() ? kExitClean : kExitFault;
  }
  // Tested before the mode: "json --version" prints the versions and reads no requests.
  if (options.version) return RunVersion(options);
  return options.mode == HostOptions::Mode::kJson ? RunJson(options) : RunStream(options);
}
