// Running this program again as a child process, for the checks that must watch a
// process end (plugqrnl_load_host's exit modes).
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace loadhost {

// [control-thread] Runs this program with `arguments` and waits for it to end, at most
// until `deadline` has passed. Returns its exit code; -1 when it could not be started
// or did not end in time (it is killed then), with the reason in `error`.
int RunSelf(const std::vector<std::string>& arguments, std::chrono::seconds deadline,
            std::string& error);

// [control-thread] RunSelf for a child that exits while other threads of it are busy.
// Under wine, a child that does not end in time is run once more while
// `wine_reruns_left` is above 0 (and the count goes down by one), with a line that says
// so: wine's ExitProcess can hang for good when it killed a thread that was waiting on
// a lock (the wait queue keeps that thread's entry, and the detach of wine's own C
// runtime, which frees memory, then spins on it), now and then on a loaded machine and
// whatever the program does. A hang of the plug-in's own comes back on the run again,
// and a second hang in one series fails it.
int RunSelfToExit(const std::vector<std::string>& arguments, std::chrono::seconds deadline,
                  int& wine_reruns_left, std::string& error);

}  // namespace loadhost
