#include <io.h>
#include <windows.h>

#include <cerrno>
#include <cstdio>

#include "tool_platform.h"
#include "win/wide_text.h"

namespace hostplat {

const char* const kPluginFileName = "plugqrnl.dll";
const char* const kEncoderFileName = "QuarnelEncoder.dll";

void* OpenLibrary(const std::string& path, std::string& error) {
  // The plug-in's own folder is searched for its dependencies, as a host does.
  HMODULE library = LoadLibraryExW(Wide(path).c_str(), nullptr,
                                   LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
  if (!library) error = SystemErrorText(GetLastError());
  return reinterpret_cast<void*>(library);
}

void* LibrarySymbol(void* library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void* LoadedLibrarySymbol(const std::string& path, const char* name) {
  HMODULE library = GetModuleHandleW(Wide(path).c_str());
  return library ? LibrarySymbol(library, name) : nullptr;
}

// A write to a pipe whose reader went away fails with EPIPE here, with no signal.
void IgnoreWriteSignals() {}

bool StdoutIsTerminal() { return _isatty(_fileno(stdout)) != 0; }

std::size_t TerminalColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (!StdoutIsTerminal() || !GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &info)) return 0;
  return static_cast<std::size_t>(info.srWindow.Right - info.srWindow.Left + 1);
}

}  // namespace hostplat
