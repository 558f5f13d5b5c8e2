/*
 * Runs this executable again through CreateProcessW and keeps its process handle for polling,
 * ending and waiting. The handle stays open after the process has ended, even when HasEnded has
 * seen that; a successful Kill closes it and clears `process_`, which makes a further Kill return
 * at once.
 */
#include <windows.h>

#include <filesystem>

#include "platform/module_file.h"
#include "save_kill/writer_process.h"

namespace savekill {
namespace {

HANDLE Handle(std::intptr_t process) { return reinterpret_cast<HANDLE>(process); }

}  // namespace

WriterProcess::~WriterProcess() { Kill(std::chrono::seconds(10)); }

bool WriterProcess::Start(const std::vector<std::string>& arguments, std::string& error) {
  const std::wstring program = platform::ThisModuleFile().wstring();
  // Every argument in quotes: the paths may hold blanks, and none holds a quote.
  std::wstring command = L"\"" + program + L"\"";
  for (const std::string& argument : arguments)
    command += L" \"" + std::filesystem::path(argument).wstring() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // CreateProcessW may write to the command line, so it gets the string's own mutable buffer.
  if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &startup, &process)) {
    error = "CreateProcessW failed with error " + std::to_string(GetLastError());
    return false;
  }
  // Only the process handle is needed later; the thread handle would otherwise leak.
  CloseHandle(process.hThread);
  process_ = reinterpret_cast<std::intptr_t>(process.hProcess);
  ended_ = false;
  return true;
}

bool WriterProcess::HasEnded() {
  if (process_ == 0 || ended_) return true;
  ended_ = WaitForSingleObject(Handle(process_), 0) == WAIT_OBJECT_0;
  return ended_;
}

bool WriterProcess::Kill(std::chrono::seconds deadline) {
  if (process_ == 0) return true;
  // TerminateProcess returns before the process is gone, so the wait below decides the result.
  if (!ended_) TerminateProcess(Handle(process_), 9);
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(deadline).count();
  // On a timeout the handle is kept, so Kill can be called again.
  if (WaitForSingleObject(Handle(process_), static_cast<DWORD>(millis)) != WAIT_OBJECT_0) return false;
  CloseHandle(Handle(process_));
  process_ = 0;
  ended_ = true;
  return true;
}

}  // namespace savekill
