// The one export that plugqrnl_seams, a copy of the plug-in built for the load tests,
// has beyond the plug-in's nine: the load host reaches only exports, and the rows that
// must know when the plug-in is about to wait for the loader load this copy.
#include "platform/module_stay.h"

#ifndef _WIN32
#define SEAMS_EXPORT __attribute__((visibility("default")))
#else
#define SEAMS_EXPORT  // the .def file exports it
#endif

// [control-thread] `hook` (a function of the load host's; null: none) is called on the
// thread that is about to wait for the loader, right before the wait.
extern "C" SEAMS_EXPORT void plugqrnl_seams_on_loader_wait(void (*hook)()) {
  platform::SetLoaderWaitHookForTesting(hook);
}
