// The two modes of qrnl-host once the options are read; each returns the exit code.
#pragma once

#include "host_options.h"

// Streams the generated signal through the plug-in, with the live status line and
// the summary. 0 when the run was clean (with a receiver: every datagram arrived in
// order with the generated samples); after SIGINT, SIGTERM or SIGHUP, 128 + its number.
int RunStream(const HostOptions& options);

// One JSON request per non-blank stdin line, one answer per stdout line. 0 when no
// answer was an ERROR.
int RunJson(const HostOptions& options);

// The versions of the host, the plug-in and the encoder library the plug-in loads.
int RunVersion(const HostOptions& options);
