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
// and it brings them back by what is true of the function's module when use begins
// again. The caller runs these one at a time (the library's lock).
//
// [control-thread] The host's use has ended: the host's log function and level are set
// aside; the sink calls no host function and both loggers run at 4 ("INFO").
void ParkHostLogging();
// [control-thread] Use begins again. The parked function and level come back together,
// each unless the host handed in a new one meanwhile, when the module that held the
// function when it was connected (the same file at the same base) still holds it; when
// it does not, both are forgotten for good and the library runs as a fresh load. A
// function in no module cannot be checked, nor can a level parked without a function:
// they come back unless `descriptor_requested` (VORTAN_Plugin_Init was called since the
// use ended, as a host that loads the library again must).
void ResumeHostLogging(bool descriptor_requested);
