// The tools' standard output and standard error. Every line of the tools goes through
// here, never through the C library's streams: each stream has its own OutputChannel
// ("qrnl-stdout", "qrnl-stderr"), which writes it through the system's own call. So a
// stop ends the tool also while its output waits for a reader that stopped reading (a
// full pipe, a terminal on hold): once a stop came, a write waits at most 2 s more,
// then that stream is given up, and the other stream says so in one line ("<tool>:
// standard output cut short: ..."), unless it is json mode's standard output, which
// holds the answers alone. A write that failed (a reader that went away, a full disk, a
// closed terminal) is told by stdout_check.h.
#pragma once

#include <cstddef>
#include <string_view>

#include "output_channel.h"

enum class StdStream { kOut, kErr };

// [any-thread] Writes `text` to the stream, in order with everything written to it
// before by any thread; returns once the system took it, the write failed, or it was
// given up after a stop.
OutputChannel::Written WriteStd(StdStream stream, std::string_view text);

// [any-thread] printf to standard output, through WriteStd.
#ifdef __MINGW_PRINTF_FORMAT
void PrintOut(const char* format, ...) __attribute__((format(__MINGW_PRINTF_FORMAT, 1, 2)));
#else
void PrintOut(const char* format, ...) __attribute__((format(printf, 1, 2)));
#endif

// [any-thread] The errno of the stream's first failed write; 0 while none failed.
int StdFailure(StdStream stream);
// [any-thread] Whether the stream was given up after a stop.
bool StdCutShort(StdStream stream);

// The system's write that both streams go through (hostplat::WriteStandardStream).
using StdStreamWrite = int (*)(int descriptor, const char* data, std::size_t size);
// [control-thread] Replaces it (null: the system's again). Meant for tests that must
// hold a write at a moment of their choosing.
void SetStdStreamWriteForTesting(StdStreamWrite write);

// [control-thread] From here on the note that standard error was cut short is not
// written to standard output either: json mode's standard output holds its answers
// alone. Call it before the first write.
void KeepNotesOffStdout();
