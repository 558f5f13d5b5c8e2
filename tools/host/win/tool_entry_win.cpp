// The tools' entry point on Windows: wmain (linked with -municode), so that the command
// line arrives as UTF-16 and any name a user has reaches the tool; a narrow main would
// get it in the ANSI code page, where "ä" may be another byte and "日本" becomes "??".
#include <string>
#include <vector>

#include "host_log.h"
#include "tool_main.h"
#include "utf16.h"

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    // A lone surrogate would become U+FFFD on the way to UTF-8 and name another file:
    // refused like any other bad command line.
    if (!IsValidUtf16(argv[i])) {
      SetToolName(kToolName);
      ToolMessage("error: argument " + std::to_string(i) +
                  " is not valid UTF-16: it holds a lone surrogate, which no UTF-8 text can carry");
      return 2;
    }
    args.push_back(Utf8FromUtf16(argv[i]));
  }
  return RunTool(args);
}
