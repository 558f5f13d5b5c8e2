#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>

#include "tool_platform.h"

namespace hostplat {

namespace {

bool g_stdin_was_closed = false;  // written once, before any thread starts

}  // namespace

void OccupyClosedStdin() {
  // The C runtime keeps descriptor 0 for stdin whatever the process got: without a
  // standard input handle it holds -1, or -2 (no console).
  const std::intptr_t handle = _get_osfhandle(0);
  if (handle != -1 && handle != -2) return;
  g_stdin_was_closed = true;
  const int null = _wopen(L"NUL", _O_RDONLY | _O_BINARY);
  if (null < 0) return;
  if (null != 0) {
    _dup2(null, 0);
    _close(null);
  }
  SetStdHandle(STD_INPUT_HANDLE, reinterpret_cast<HANDLE>(_get_osfhandle(0)));
}

bool StdinWasClosed() { return g_stdin_was_closed; }

}  // namespace hostplat
