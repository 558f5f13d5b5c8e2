#include "stdout_check.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "host_log.h"
#include "tool_platform.h"

namespace {

int g_failure = 0;  // the errno of the first write that failed; 0 while none did

}  // namespace

bool StdoutWritten() {
  if (g_failure != 0) return false;
  // A write that failed in printf or fputs (stdout hands over each line at once) set
  // the stream's error flag and errno; the C library may have dropped what it held
  // then, so that fflush has nothing left to fail on.
  const int earlier = errno;
  errno = 0;
  const bool flushed = std::fflush(stdout) == 0;
  const int flush_error = errno;
  if (flushed && !std::ferror(stdout)) {
    errno = earlier;
    return true;
  }
  // (An fflush with nothing left to write calls the system no more.)
  g_failure = hostplat::WriteErrno(!flushed && flush_error != 0 ? flush_error : earlier != 0 ? earlier : EIO);
  ToolMessage(std::string("error: cannot write to standard output: ") + std::strerror(g_failure));
  return false;
}
