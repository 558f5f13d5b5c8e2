/*
 * Turns the first write failure remembered for standard output into a single error line, however
 * often the check is repeated.
 */
#include "stdout_check.h"

#include <cstring>
#include <string>

#include "host_log.h"
#include "standard_streams.h"

namespace {

bool g_told = false;  // the error line was printed

}  // namespace

bool StdoutWritten() {
  const int failure = StdFailure(StdStream::kOut);
  if (failure == 0) return true;
  if (!g_told) {
    g_told = true;
    ToolMessage(std::string("error: cannot write to standard output: ") + std::strerror(failure));
  }
  return false;
}
