/*
 * Runs this executable again through posix_spawn and follows the child until waitpid has reaped
 * it. `process_` holds the child's id and `ended_` records the reaping; HasEnded and Kill both set
 * it, and afterwards the id must not be signalled, as the system may give it to another process.
 */
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/module_file.h"
#include "save_kill/writer_process.h"

extern char** environ;

namespace savekill {

WriterProcess::~WriterProcess() { Kill(std::chrono::seconds(10)); }

bool WriterProcess::Start(const std::vector<std::string>& arguments, std::string& error) {
  const std::string program = platform::ThisModuleFile().string();
  // The pointers borrow from `program` and `arguments`, which outlive the call.
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  // posix_spawn returns the error number itself, hence strerror(failed) and not errno.
  if (const int failed = posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ)) {
    error = "posix_spawn failed: " + std::string(std::strerror(failed));
    return false;
  }
  process_ = child;
  ended_ = false;
  return true;
}

bool WriterProcess::HasEnded() {
  if (process_ == 0 || ended_) return true;
  int status = 0;
  // With WNOHANG waitpid returns 0 while the child still runs.
  ended_ = waitpid(static_cast<pid_t>(process_), &status, WNOHANG) == process_;
  return ended_;
}

bool WriterProcess::Kill(std::chrono::seconds deadline) {
  if (process_ == 0) return true;
  const pid_t child = static_cast<pid_t>(process_);
  if (!ended_) kill(child, SIGKILL);
  // A process in the middle of a disk write ends once the write does.
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!ended_) {
    int status = 0;
    const pid_t waited = waitpid(child, &status, WNOHANG);
    // ECHILD means there is no such child left to wait for, which counts as ended.
    if (waited == child || (waited == -1 && errno == ECHILD)) {
      ended_ = true;
    } else if (std::chrono::steady_clock::now() > end) {
      // `process_` stays set, so a later Kill, such as the destructor's, tries again.
      return false;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  process_ = 0;
  return true;
}

}  // namespace savekill
