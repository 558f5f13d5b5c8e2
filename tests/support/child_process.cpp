/*
 * Starts a program as a child process, then polls, awaits or kills it, with one Start and Reap for
 * Windows and another for POSIX. Start stores the child in process_ and clears ended_; HasEnded
 * calls Reap until that reports the end once, and from then on answers from ended_. Wait polls
 * HasEnded, and Kill goes through Wait as well, so exit_code_ is filled in one place.
 */
#include "support/child_process.h"

#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>

extern char** environ;
#endif

namespace {

#ifdef _WIN32
HANDLE Handle(std::intptr_t process) { return reinterpret_cast<HANDLE>(process); }

// A child killed here reports exit code 9, where the POSIX side reports -1.
void KillNow(std::intptr_t process) { TerminateProcess(Handle(process), 9); }
#else
void KillNow(std::intptr_t process) { kill(static_cast<pid_t>(process), SIGKILL); }
#endif

}  // namespace

ChildProcess::~ChildProcess() { Kill(std::chrono::seconds(10)); }

#ifdef _WIN32

bool ChildProcess::Start(const std::filesystem::path& program,
                         const std::vector<std::string>& arguments, std::string& error) {
  // Every argument in quotes: the paths may hold blanks.
  std::wstring command = L"\"" + program.wstring() + L"\"";
  for (const std::string& argument : arguments)
    command += L" \"" + std::filesystem::path(argument).wstring() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // ERROR_INTERNAL_ERROR: the new process ended before it could begin, before any code
  // of the program ran (seen rarely under wine on a loaded machine). Nothing a check
  // looks at has happened yet, so the start is tried again, a few times at most.
  constexpr int kStartAttempts = 3;
  for (int attempt = 1;; ++attempt) {
    // CreateProcessW may write into its command line, so it gets the writable buffer of `command`.
    if (CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                       nullptr, &startup, &process))
      break;
    const DWORD failed = GetLastError();
    if (failed != ERROR_INTERNAL_ERROR || attempt == kStartAttempts) {
      error = "CreateProcessW failed with error " + std::to_string(failed) + " (attempt " +
              std::to_string(attempt) + ")";
      return false;
    }
  }
  // The process handle stays open, since Reap needs it for the wait and the exit code.
  CloseHandle(process.hThread);
  process_ = reinterpret_cast<std::intptr_t>(process.hProcess);
  ended_ = false;
  return true;
}

bool ChildProcess::Reap(int& status) {
  if (WaitForSingleObject(Handle(process_), 0) != WAIT_OBJECT_0) return false;
  DWORD code = 0;
  GetExitCodeProcess(Handle(process_), &code);
  // After this the handle is void, so Reap must not run again once it has returned true; ended_
  // sees to that in HasEnded.
  CloseHandle(Handle(process_));
  status = static_cast<int>(code);
  return true;
}

#else

bool ChildProcess::Start(const std::filesystem::path& program,
                         const std::vector<std::string>& arguments, std::string& error) {
  const std::string file = program.string();
  std::vector<char*> argv{const_cast<char*>(file.c_str())};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  if (const int failed = posix_spawn(&child, file.c_str(), nullptr, nullptr, argv.data(), environ)) {
    error = "posix_spawn failed: " + std::string(std::strerror(failed));
    return false;
  }
  process_ = child;
  ended_ = false;
  return true;
}

bool ChildProcess::Reap(int& status) {
  int raw = 0;
  const pid_t waited = waitpid(static_cast<pid_t>(process_), &raw, WNOHANG);
  // 0 means still running, and an interrupted call is simply tried at the next poll. Other
  // failures count as an end with status -1.
  if (waited == 0 || (waited == -1 && errno == EINTR)) return false;
  status = waited == process_ && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return true;
}

#endif

bool ChildProcess::HasEnded() {
  if (process_ == 0) return true;
  if (!ended_) ended_ = Reap(exit_code_);
  return ended_;
}

int ChildProcess::Wait(std::chrono::milliseconds deadline, std::string& error) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (!HasEnded()) {
    if (std::chrono::steady_clock::now() > end) {
      error = "the child did not end within " + std::to_string(deadline.count() / 1000) + " s";
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (exit_code_ == -1) error = "the child ended by a signal";
  return exit_code_;
}

bool ChildProcess::Kill(std::chrono::milliseconds deadline) {
  if (process_ == 0) return true;
  // A child already collected gets no signal, because the system may have given its process id to
  // another process.
  if (!HasEnded()) KillNow(process_);
  std::string ignored;
  Wait(deadline, ignored);
  // process_ is kept when the deadline passes, so a later Kill, such as the destructor's, can try
  // again.
  if (!ended_) return false;
  process_ = 0;
  return true;
}
