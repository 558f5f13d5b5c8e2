/*
 * Sets up stdin, write signals and the tool's name before ToolMain runs, so that an exception's
 * error line can carry the name.
 */
#include "tool_main.h"

#include <exception>

#include "host_log.h"
#include "tool_platform.h"

int RunTool(const std::vector<std::string>& args) {
  hostplat::OccupyClosedStdin();
  hostplat::IgnoreWriteSignals();
  SetToolName(kToolName);
  try {
    return ToolMain(args);
  } catch (const std::exception& e) {
    ToolMessage(std::string("error: ") + e.what());
  } catch (...) {
    ToolMessage("error: an unknown exception");
  }
  return 1;
}
