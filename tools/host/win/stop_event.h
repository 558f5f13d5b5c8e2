// Between the console's stop events (stop_events_win.cpp) and the waits that a stop
// must end (stdin_win.cpp).
#pragma once

#include <windows.h>

namespace hostplat {

// [any-thread] An event that is set at the first stop and stays set (manual reset);
// null before InstallInterruptHandler, or when the system gave none: a wait then looks
// at the stop now and then.
HANDLE StopEvent();

}  // namespace hostplat
