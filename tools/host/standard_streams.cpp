/*
 * Text for standard output and standard error goes through two lazily built channels, one per
 * descriptor, which all callers share. WriteStd picks the channel, and PrintOut formats first and
 * then takes the same path. When a channel gives up, its hook sends a note through the other one,
 * so a stream never reports its own cut.
 */
#include "standard_streams.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "host_log.h"
#include "tool_platform.h"

namespace {

std::atomic<bool> g_notes_on_stdout{true};
std::atomic<StdStreamWrite> g_write{nullptr};  // a test's, or null

OutputChannel* MakeChannel(int descriptor, const char* thread_name) {
  OutputChannel::Seams seams;
  // The replacement is looked up at each write, so it also takes effect on a channel that already
  // exists.
  seams.write = [descriptor](const char* data, std::size_t size) {
    const StdStreamWrite write = g_write.load();
    return write ? write(descriptor, data, size)
                 : hostplat::WriteStandardStream(descriptor, data, size);
  };
  seams.stopped = [] { return hostplat::InterruptRequested(); };
  seams.now = [] { return OutputChannel::Clock::now(); };
  return new OutputChannel(thread_name, std::move(seams));
}

// "<tool>: <stream> cut short: ..."
std::string CutShortNote(const char* stream) {
  return std::string(ToolName()) + ": " + stream + " cut short: nothing read it for " +
         std::to_string(OutputChannel::kStopGrace.count()) +
         " s after the stop, so the rest of it was not written\n";
}

// The two channels live until the process ends (no destructor runs at its end: a write
// given up on may still wait there).
OutputChannel& Channel(StdStream stream) {
  static OutputChannel* const out = [] {
    // The hook is set before the channel is returned, so no write can come before it.
    OutputChannel* channel = MakeChannel(1, "qrnl-stdout");
    channel->on_cut_short = [] { WriteStd(StdStream::kErr, CutShortNote("standard output")); };
    return channel;
  }();
  static OutputChannel* const err = [] {
    OutputChannel* channel = MakeChannel(2, "qrnl-stderr");
    channel->on_cut_short = [] {
      if (g_notes_on_stdout.load()) WriteStd(StdStream::kOut, CutShortNote("standard error"));
    };
    return channel;
  }();
  return stream == StdStream::kOut ? *out : *err;
}

}  // namespace

OutputChannel::Written WriteStd(StdStream stream, std::string_view text) {
  return Channel(stream).Write(text);
}

void PrintOut(const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  // The first vsnprintf uses up the list it is given, so measuring works on a copy and the
  // formatting below keeps the original.
  std::va_list measure;
  va_copy(measure, arguments);
  const int size = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  std::string text(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
  // For 5 characters the string holds 5 and the call may write 6 bytes: the last is the
  // terminator, which falls on the string's own.
  if (size > 0) std::vsnprintf(text.data(), text.size() + 1, format, arguments);
  va_end(arguments);
  WriteStd(StdStream::kOut, text);
}

int StdFailure(StdStream stream) { return Channel(stream).Failure(); }

bool StdCutShort(StdStream stream) { return Channel(stream).CutShort(); }

void KeepNotesOffStdout() { g_notes_on_stdout.store(false); }

void SetStdStreamWriteForTesting(StdStreamWrite write) { g_write.store(write); }
