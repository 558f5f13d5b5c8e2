// A write to stdout that fails ends the tools in order, as it ends a GNU tool: the
// reader went away (EPIPE; SIGPIPE is ignored, see hostplat::IgnoreWriteSignals), the
// disk is full (ENOSPC), the device failed (EIO: a terminal that was closed). Whoever
// writes stdout checks it right after the writes, stops what it does (a stream saves
// the state as after a stop signal) and exits 1, unless a stop came: its exit status
// holds then. The one error line comes from here. Output given up after a stop
// (standard_streams.h) is no failure.
#pragma once

// [control-thread] Whether every write to stdout went out (each returns once it did, or
// failed). The first failure prints "<tool>: error: cannot write to standard output:
// <the system's text>" on stderr; every later call returns false and prints nothing
// more.
bool StdoutWritten();
