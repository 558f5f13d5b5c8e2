// A writer of the kill loop as a process of its own: this program, run again with
// arguments, that the test kills when it chooses.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace savekill {

class WriterProcess {
 public:
  WriterProcess() = default;
  // Kills a process still running, so that none outlives its test.
  ~WriterProcess();
  WriterProcess(const WriterProcess&) = delete;
  WriterProcess& operator=(const WriterProcess&) = delete;

  // [control-thread] Runs this program with `arguments`. False, with the reason in
  // `error`, when it could not be started.
  bool Start(const std::vector<std::string>& arguments, std::string& error);
  // [control-thread] Whether the process has ended by itself; does not wait.
  bool HasEnded();
  // [control-thread] Kills the process at once, as a crash or a power switch would,
  // and waits for its end, at most `deadline`. True when it ended.
  bool Kill(std::chrono::seconds deadline);

 private:
  std::intptr_t process_ = 0;  // the process id (POSIX) or handle (Windows); 0: none
  bool ended_ = false;
};

}  // namespace savekill
