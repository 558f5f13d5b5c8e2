// A write to stdout that fails ends the tools in order, as it ends a GNU tool: the
// reader went away (EPIPE; SIGPIPE is ignored, see hostplat::IgnoreWriteSignals), the
// disk is full (ENOSPC), the device failed (EIO). Whoever writes stdout checks it right
// after the writes, stops what it does (a stream saves the state as after a stop
// signal) and exits 1; the one error line comes from here.
#pragma once

// [control-thread] Hands over what stdout still holds (fflush) and says whether every
// write to it went out. Call it right after the writes it checks: the cause of a write
// that failed before is the errno it left. The first failure prints
// "<tool>: error: cannot write to standard output: <the system's text>" on stderr;
// every later call returns false and prints nothing more.
bool StdoutWritten();
