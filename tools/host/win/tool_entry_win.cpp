// The tools' entry point on Windows: wmain (linked with -municode), so that the command
// line arrives as UTF-16 and any name a user has reaches the tool; a narrow main would
// get it in the ANSI code page, where "ä" may be another byte and "日本" becomes "??".
#include <string>
#include <vector>

#include "tool_main.h"
#include "win/wide_text.h"

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(hostplat::Narrow(argv[i], -1));
  return RunTool(args);
}
