// ChildProcess: a program run as a process of its own, for the checks that must watch a
// process end or kill it at a moment of their choosing.
//
//   ChildProcess child;
//   if (!child.Start(platform::ThisModuleFile(), {"--writer", folder}, error)) ...
//   child.Kill(std::chrono::seconds(60));     // at once, as a crash would end it
//
// A child still running when the object goes is killed, so none outlives its test.
// Control thread only; one object per child.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Runs `program` with `arguments` (each passed as one argument, blanks included; none
  // may hold a quotation mark). False, with the reason in `error`, when it could not
  // be started.
  bool Start(const std::filesystem::path& program, const std::vector<std::string>& arguments,
             std::string& error);
  // Whether the child has ended; does not wait.
  bool HasEnded();
  // Waits at most `deadline` for the child to end by itself. Its exit code, or -1 when
  // it did not end in time (it runs on) or was ended by a signal, with the reason in
  // `error`.
  int Wait(std::chrono::milliseconds deadline, std::string& error);
  // Kills the child at once and waits at most `deadline` for its end (a process in the
  // middle of a disk write ends when the write does). True when it ended.
  bool Kill(std::chrono::milliseconds deadline);

 private:
  // Collects the child's end when it has come; true then, with its exit code (-1 for a
  // signal) in `status`.
  bool Reap(int& status);

  std::intptr_t process_ = 0;  // the process id (POSIX) or handle (Windows); 0: none
  bool ended_ = false;
  int exit_code_ = -1;
};
