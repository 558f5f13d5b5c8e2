// Between the stop signals (stop_signals_posix.cpp) and the waits that a stop must end
// (stdin_posix.cpp): a descriptor that becomes readable once a stop came, and stays so.
#pragma once

namespace hostplat {

// [any-thread] The read end of the stop's wake pipe: readable from the first stop on,
// for good (nothing reads it). -1 before InstallInterruptHandler, or when the system
// gave it no pipe: a wait then ends at a stop only when a signal breaks it off.
int StopWakeDescriptor();

}  // namespace hostplat
