#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "tool_platform.h"

namespace hostplat {

namespace {

bool g_stdin_was_closed = false;  // written once, before any thread starts

}  // namespace

void OccupyClosedStdin() {
  if (fcntl(STDIN_FILENO, F_GETFD) != -1 || errno != EBADF) return;
  g_stdin_was_closed = true;
  // The lowest free number, which is 0 here; moved there should it not be.
  const int null = open("/dev/null", O_RDONLY);
  if (null > STDIN_FILENO) {
    dup2(null, STDIN_FILENO);
    close(null);
  }
}

bool StdinWasClosed() { return g_stdin_was_closed; }

}  // namespace hostplat
