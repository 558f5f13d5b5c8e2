// json mode's requests and answers: each line of the input is one request to the
// plug-in, each answer one line of stdout, until the input ends, a read of it fails, a
// write to stdout fails or a stop comes, whatever json mode is doing then (asking,
// writing, or waiting for the rest of a line or for the next one).
#pragma once

#include <functional>
#include <string>

#include "line_reader.h"

// How the requests ended.
struct JsonServed {
  bool any_error = false;  // a request was answered with an ERROR, or a line was refused
  int read_error = 0;      // the errno of a read of the input that failed; 0 when none did
};

// [control-thread] Reads the requests from `input` and hands each to `ask`, which returns
// the plug-in's answer; writes each answer on a line of stdout. A line with a NUL byte
// is refused and not sent, and blank lines are skipped; a line over the plug-in's limit
// is sent cut after its first limit + 1 bytes, with a line on stderr. A line that a stop
// cut short is not sent, nor is one that a failed read cut short.
JsonServed ServeJsonRequests(const ByteSource& input,
                             const std::function<std::string(const std::string&)>& ask);

// [control-thread] json mode's exit status once the plug-in was closed and its state
// saved or not (`saved`): the stop's (hostplat::InterruptExitCode) after a stop, the
// stop then taken as handled; otherwise 1 after a refused request, a stdin that could
// not be read (with an error line, as `cat` says it), a state not saved or a write to
// stdout that failed, and 0 when none of them happened.
int JsonExitCode(const JsonServed& served, bool saved);
