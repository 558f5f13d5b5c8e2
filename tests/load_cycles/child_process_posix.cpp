/*
 * Spawns this program's own file and polls for its end, so that a deadline can cut the wait short;
 * a child that ends by a signal or runs out of time gives -1 and a reason.
 */
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "load_cycles/child_process.h"
#include "platform/module_file.h"

extern char** environ;

namespace loadhost {

int RunSelf(const std::vector<std::string>& arguments, std::chrono::seconds deadline,
            std::string& error) {
  const std::string program = platform::ThisModuleFile().string();
  // The pointers borrow from program and arguments, which both outlive the spawn; the null pushed
  // last ends the list.
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ);
  // posix_spawn returns the error number itself, so errno is not read here.
  if (spawned != 0) {
    error = "posix_spawn failed: " + std::string(std::strerror(spawned));
    return -1;
  }
  const auto end = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    int status = 0;
    // WNOHANG gives 0 while the child runs; that and EINTR fall through to the deadline check.
    const pid_t ended = waitpid(child, &status, WNOHANG);
    if (ended == child) {
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      error = "the child ended by signal " + std::to_string(WTERMSIG(status));
      return -1;
    }
    if (ended == -1 && errno != EINTR) {
      error = "waitpid failed: " + std::string(std::strerror(errno));
      return -1;
    }
    if (std::chrono::steady_clock::now() > end) {
      kill(child, SIGKILL);
      // Blocks only until the kill takes effect, and reaps the child so that no zombie stays.
      waitpid(child, &status, 0);
      error = "the child did not end within " + std::to_string(deadline.count()) + " s";
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace loadhost
