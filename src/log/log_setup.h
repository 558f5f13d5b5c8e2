// Setting up the two loggers, as the plug-in interface drives it: the host's logger and
// log-level callbacks, the creation of an instance, and the parking of what the host
// handed in while no host uses the library.
#pragma once

#include "log/host_log_sink.h"
#include "log/log_level.h"

// [any-thread] The level a newly created main logger gets: 4 ("INFO") until changed.
LogLevel GetSavedLogLevel() noexcept;

// [any-thread] The log-level callback: saves `level` and applies it to each logger
// that exists. Before any logger exists only the saved level changes. A parked level
// is dropped for good: this one wins, also over a resume that runs at the same moment.
// Takes no lock.
void SetLogLevel(LogLevel level) noexcept;

// [control-thread] The logger callback: installs the host's log function on the host
// log sink with the saved level (see CHostLogSink::SetCallback). Null silences it. A
// parked function is dropped for good, also by null.
void InstallHostLogCallback(HostLogCallback callback);

// [control-thread] The creation of an instance: creates the main logger with the host
// log sink as its only sink when it does not exist, then the ring and the asynchronous
// logger when the ring is not ready.
void PrepareLoggersForInstance();

// Parking. The library stays loaded until the process ends, so the host's log function
// and level outlive a host's unload of it, and nothing tells the library that it was
// unloaded. So while no host uses it, it holds them aside and runs as a fresh load does,
// and it brings them back by what the loader tells of the function's module when use
// begins again. The program itself is never unloaded, so a function of it needs no
// word of the loader's. The caller runs these one at a time (the library's lock); they
// ask the loader nothing that waits for a thread inside it (platform/module_stay.h).
// The loader's facts show no unload that is still under way, so before it takes that
// lock, the caller that may resume a function of any other module waits for the loader
// (WaitForUnloadsBeforeResume).
//
// [control-thread] The host's use has ended: the host's log function and level are set
// aside; the sink calls no host function and both loggers run at 4 ("INFO"). The loader
// watches the function's module from here on, unless it is the program.
void ParkHostLogging();
// [control-thread] Before the library's lock, in a call that may resume: when a function
// that lies in a module other than the program is parked (so no host uses the library),
// waits until no load or unload that is under way in the process is still running, so
// that the resume's facts show an unload of that module that began before this call;
// otherwise returns at once (one atomic load), and so it never takes the loader's lock
// for a function of the program. Takes no lock of the library's: a thread inside the
// loader may write lines, or end and begin a use, while this one waits for it; one that
// gets here itself does not wait for its own thread. A thread that loads and unloads
// modules back to back may hold the wait up for as long as it keeps on (the loader's
// lock is not handed out in turn).
void WaitForUnloadsBeforeResume();
// [control-thread] Use begins again. The parked function and level come back together,
// each unless the host handed in a new one meanwhile, when the function lies in the
// program or the loader's facts show that the function's module stayed loaded since the
// park; when they do not (it was unloaded, perhaps loaded again at the same base, or the
// facts cannot tell), both are forgotten for good and the library runs as a fresh load.
// A function in no module cannot be watched, nor can a level parked without a function:
// they come back unless `descriptor_requested` (VORTAN_Plugin_Init was called since the
// use ended, as a host that loads the library again must).
void ResumeHostLogging(bool descriptor_requested);
