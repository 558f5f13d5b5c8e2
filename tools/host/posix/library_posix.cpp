/*
 * Finds functions in shared libraries through dlopen and dlsym, and settles how the process treats
 * its output: write signals and terminal width.
 */
#include <dlfcn.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>

#include "tool_platform.h"

namespace hostplat {

const char* const kPluginFileName = "plugqrnl.so";
const char* const kEncoderFileName = "libQuarnelEncoder.so";

void* OpenLibrary(const std::string& path, std::string& error) {
  // RTLD_NOW makes an unresolved function fail here, with a text from dlerror, rather than at its
  // first call.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char* text = dlerror();
    error = text ? text : "unknown error";
  }
  return library;
}

void* LibrarySymbol(void* library, const char* name) { return dlsym(library, name); }

void* LoadedLibrarySymbol(const std::string& path, const char* name) {
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!library) return nullptr;
  void* symbol = dlsym(library, name);
  dlclose(library);  // drops only the reference NOLOAD took
  return symbol;
}

void IgnoreWriteSignals() {
  // With these ignored, a write to a closed pipe or past the file size limit returns an error
  // instead of ending the process.
  signal(SIGPIPE, SIG_IGN);
  signal(SIGXFSZ, SIG_IGN);
}

bool StdoutIsTerminal() { return isatty(STDOUT_FILENO) != 0; }

std::size_t TerminalColumns() {
  winsize size{};
  if (!StdoutIsTerminal() || ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

}  // namespace hostplat
