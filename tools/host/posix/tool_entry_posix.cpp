// The tools' entry point on POSIX systems: the arguments are the bytes the user gave,
// handed on as they are (file names need not be UTF-8 here; the options that must be
// check it themselves).
#include <string>
#include <vector>

#include "tool_main.h"

int main(int argc, char** argv) { return RunTool(std::vector<std::string>(argv + 1, argv + argc)); }
