/*
 * Starts this program's own file through ChildProcess and waits for its exit code; the plain run
 * is the rerunning one with no reruns allowed, so both share one loop.
 */
#include "load_cycles/child_process.h"

#include "load_cycles/load_host.h"
#include "platform/module_file.h"
#include "support/child_process.h"

namespace loadhost {

int RunSelf(const std::vector<std::string>& arguments, std::chrono::seconds deadline,
            std::string& error) {
  int no_reruns = 0;
  return RunSelfToExit(arguments, deadline, no_reruns, error);
}

int RunSelfToExit(const std::vector<std::string>& arguments, std::chrono::seconds deadline,
                  int& wine_reruns_left, std::string& error) {
  for (;;) {
    ChildProcess child;
    if (!child.Start(platform::ThisModuleFile(), arguments, error)) return -1;
    // A -1 with HasEnded true is a child that did end, so it is returned at once; only a hang can
    // be run again.
    const int code = child.Wait(deadline, error);
    // One that did not end in time is killed as the child object goes.
    if (code != -1 || child.HasEnded() || !RunsUnderWine() || wine_reruns_left <= 0) return code;
    --wine_reruns_left;
    Say("note: " + error + " under wine; killed and run once more (wine's ExitProcess can "
        "hang after it killed a thread that waited on a lock)");
    // The text tells of the killed run and must not come back with the next run's exit code.
    error.clear();
  }
}

}  // namespace loadhost
