// Whether the process is ending, as far as the plug-in can tell.
//
// Once it is, the library's entry points take no lock and wait for nothing: on Windows,
// ExitProcess has killed every other thread by then, perhaps while one held a lock of
// the plug-in (inside the host's log function, say), and a host component whose
// exit-time clean-up calls the plug-in would wait for that lock for ever.
//
// Windows: from the moment the loader begins to detach the modules for the process's
// end (ntdll's RtlDllShutdownInProgress, looked up at run time), or the plug-in's own
// DLL_PROCESS_DETACH for the process's end (a non-null reserved argument), whichever
// the plug-in sees first.
// POSIX: from the moment the plug-in's own exit-time clean-up runs (exit() reaches the
// handlers registered when the plug-in was loaded). exit() kills no thread, so a lock
// that another thread holds before then is released when that thread goes on; after
// then, a host's clean-up that runs later (a module loaded before the plug-in) finds
// the plug-in ended, as on Windows.
#pragma once

namespace platform {

// [any-thread] No lock, no wait, no allocation.
bool ProcessEnding() noexcept;

}  // namespace platform
