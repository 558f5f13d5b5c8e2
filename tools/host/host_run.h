// The two modes of qrnl-host once the options are read; each returns the exit code.
#pragma once

#include "host_options.h"

// Streams the generated signal through the plug-in, with the live status line and
// the summary. 0 when the run was clean (with a receiver: every datagram arrived in
// order with the generated samples).
int RunStream(const HostOptions& options);

// One JSON request per stdin line, one answer per stdout line.
int RunJson(const HostOptions& options);
