#include "json_mode.h"

#include <cstring>
#include <string>

#include "host_log.h"
#include "host_options.h"
#include "standard_streams.h"
#include "status_view.h"
#include "stdout_check.h"
#include "tool_platform.h"

namespace {

// The plug-in's limit on one JSON request; json mode keeps at most one byte more of a
// line, so that the plug-in sees and refuses a longer one.
constexpr std::size_t kRequestLimit = 1 << 20;

}  // namespace

JsonServed ServeJsonRequests(const ByteSource& input,
                             const std::function<std::string(const std::string&)>& ask) {
  JsonServed served;
  LineReader reader(input);
  BoundedLine line;
  for (std::uint64_t number = 1; !hostplat::InterruptRequested() &&
                                 reader.Next(kRequestLimit + 1, line, hostplat::InterruptRequested);
       ++number) {
    // What came of a line that a stop or a failed read cut short is not a request.
    if (line.stopped || line.read_error != 0 || hostplat::InterruptRequested()) break;
    if (line.first_nul) {
      // The plug-in would read the line only up to the NUL: another request than the
      // line. None of it goes, and it counts as a refused request.
      ToolMessage("line " + std::to_string(number) + ": byte " +
                  std::to_string(*line.first_nul + 1) +
                  " is a NUL byte, which no JSON text holds: the line was not sent");
      served.any_error = true;
      continue;
    }
    if (line.text.find_first_not_of(" \t") == std::string::npos && !line.Cut()) continue;  // blank
    if (line.Cut())
      ToolMessage("line " + std::to_string(number) + ": a request of " +
                  std::to_string(line.bytes) + " bytes, over the plug-in's limit of " +
                  std::to_string(kRequestLimit) + " bytes: its first " +
                  std::to_string(line.text.size()) +
                  " bytes went to the plug-in, the rest was skipped");
    const std::string answer = ask(line.text);
    served.any_error = served.any_error || AnswerIsError(answer);
    WriteStd(StdStream::kOut, answer + "\n");
    if (!StdoutWritten()) break;  // the reader went away, or the disk is full
  }
  served.read_error = line.read_error;
  return served;
}

int JsonExitCode(const JsonServed& served, bool saved) {
  if (hostplat::InterruptRequested()) {
    hostplat::InterruptHandled();
    return hostplat::InterruptExitCode();
  }
  bool unreadable = false;
  if (served.read_error != 0) {
    ToolMessage(std::string("error: cannot read standard input: ") +
                std::strerror(served.read_error));
    unreadable = true;
  }
  return unreadable || served.any_error || !saved || !StdoutWritten() ? kExitFault : kExitClean;
}
