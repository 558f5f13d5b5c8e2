/*
 * Runs this same program again as a child, waits for it up to a deadline and hands back its exit
 * code. A child that cannot start or overruns yields -1 with the reason in `error`.
 */
#include <windows.h>

#include <filesystem>

#include "load_cycles/child_process.h"
#include "platform/module_file.h"

namespace loadhost {

int RunSelf(const std::vector<std::string>& arguments, std::chrono::seconds deadline,
            std::string& error) {
  const std::wstring program = platform::ThisModuleFile().wstring();
  // Every argument in quotes: the paths may hold blanks, and none holds a quote.
  std::wstring command = L"\"" + program + L"\"";
  for (const std::string& argument : arguments)
    command += L" \"" + std::filesystem::path(argument).wstring() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into the command line, hence the mutable `command.data()`. FALSE
  // keeps this process's inheritable handles out of the child.
  if (!CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      nullptr, &startup, &process)) {
    error = "CreateProcessW failed with error " + std::to_string(GetLastError());
    return -1;
  }
  CloseHandle(process.hThread);
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(deadline).count();
  int result = -1;
  // A deadline of 60 s waits 60000 ms. On a timeout `result` stays -1, so the 99 given to
  // TerminateProcess is not returned.
  if (WaitForSingleObject(process.hProcess, static_cast<DWORD>(millis)) == WAIT_OBJECT_0) {
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    result = static_cast<int>(code);
  } else {
    TerminateProcess(process.hProcess, 99);
    WaitForSingleObject(process.hProcess, 10000);  // the kill takes a moment
    error = "the child did not end within " + std::to_string(deadline.count()) + " s";
  }
  CloseHandle(process.hProcess);
  return result;
}

}  // namespace loadhost
