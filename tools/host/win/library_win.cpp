#include <io.h>
#include <windows.h>

#include <atomic>
#include <cstdio>

#include "tool_platform.h"
#include "win/wide_text.h"

namespace hostplat {

const char* const kPluginFileName = "plugqrnl.dll";
const char* const kEncoderFileName = "QuarnelEncoder.dll";
const char kPathSeparator = '\\';

namespace {

std::atomic<bool> g_interrupted{false};

BOOL WINAPI OnConsoleEvent(DWORD) {
  g_interrupted = true;
  return TRUE;
}

}  // namespace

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

std::string ExecutableDirectory() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return ".";
  std::string text = Narrow(path, static_cast<int>(length));
  const auto slash = text.find_last_of("\\/");
  return slash == std::string::npos ? "." : text.substr(0, slash);
}

void InstallInterruptHandler() { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

bool InterruptRequested() { return g_interrupted.load(); }

bool StdoutIsTerminal() { return _isatty(_fileno(stdout)) != 0; }

}  // namespace hostplat
