// Setting up the two loggers, as the plug-in interface drives it: the host's logger and
// log-level callbacks, and the creation of an instance.
#pragma once

#include "log/host_log_sink.h"
#include "log/log_level.h"

// [any-thread] The level a newly created main logger gets: 4 ("INFO") until changed.
LogLevel GetSavedLogLevel() noexcept;

// [control-thread] The log-level callback: saves `level` and applies it to each logger
// that exists. Before any logger exists only the saved level changes.
void SetLogLevel(LogLevel level);

// [control-thread] The logger callback: installs the host's log function on the host
// log sink with the saved level (see CHostLogSink::SetCallback). Null silences it.
void InstallHostLogCallback(HostLogCallback callback);

// [control-thread] The creation of an instance: creates the main logger with the host
// log sink as its only sink when it does not exist, then the ring and the asynchronous
// logger when the ring is not ready.
void PrepareLoggersForInstance();
