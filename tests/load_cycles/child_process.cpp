#include "load_cycles/child_process.h"

#include "platform/module_file.h"
#include "support/child_process.h"

namespace loadhost {

int RunSelf(const std::vector<std::string>& arguments, std::chrono::seconds deadline,
            std::string& error) {
  ChildProcess child;
  if (!child.Start(platform::ThisModuleFile(), arguments, error)) return -1;
  const int code = child.Wait(deadline, error);
  // One that did not end in time is killed as the child object goes.
  return code;
}

}  // namespace loadhost
