// Running this program again as a child process, for the checks that must watch a
// process end (plugqrnl_load_host's exit mode).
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

}  // namespace loadhost
