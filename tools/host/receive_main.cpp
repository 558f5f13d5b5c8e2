// qrnl-receive: receives the stand-in encoder's stream on 127.0.0.1:PORT, checks the
// sequence numbers and frame counts (and with --compare the samples against the
// generated signal), prints a status line a second and a summary. See ReceiveUsage.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "host_log.h"
#include "receive_options.h"
#include "receiver.h"
#include "standard_streams.h"
#include "stdout_check.h"
#include "tool_main.h"
#include "tool_platform.h"

const char* const kToolName = "qrnl-receive";

int ToolMain(const std::vector<std::string>& args) {
  auto parsed = ParseReceiveOptions(args);
  if (auto* error = std::get_if<std::string>(&parsed)) {
    ToolMessage("error: " + *error);
    WriteStd(StdStream::kErr, "Try 'qrnl-receive --help' for more information.\n");
    return 2;
  }
  const ReceiveOptions& options = std::get<ReceiveOptions>(parsed);
  if (options.help) {
    WriteStd(StdStream::kOut, ReceiveUsage());
    return StdoutWritten() ? 0 : 1;
  }
  if (options.version) {
    PrintOut("qrnl-receive %s (the stand-in receiver of plugqrnl)\n", QRNL_TOOLS_VERSION);
    return StdoutWritten() ? 0 : 1;
  }

  hostplat::InstallInterruptHandler();
  Receiver receiver;
  std::string error;
  if (!receiver.Start(options.port, options.frames, options.compare, options.wav, error)) {
    ToolMessage("error: " + error);
    return 1;
  }
  // A WAV file on standard output holds the header and the samples alone, as WAV tools
  // write it there: the tool's lines go to stderr.
  if (receiver.WavIsStandardOutput()) hostplat::SendStdoutToStderr();
  PrintOut("receiving on 127.0.0.1:%u\n", receiver.Port());
  // A write to stdout that fails (the WAV file's too, when it is stdout) ends the
  // receiving in order, the WAV file closed.
  bool written = StdoutWritten();
  const auto started = std::chrono::steady_clock::now();
  auto next = started + std::chrono::seconds(1);
  while (written && !hostplat::InterruptRequested()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto now = std::chrono::steady_clock::now();
    if (options.seconds && now - started >= std::chrono::seconds(options.seconds)) break;
    if (now < next) continue;
    next += std::chrono::seconds(1);
    if (auto wav_error = receiver.NewWavError()) ToolMessage("error: " + *wav_error);
    const StreamCounts c = receiver.Counts();
    PrintOut("received %llu  lost %llu  duplicated %llu  reordered %llu  mismatched samples %llu\n",
             static_cast<unsigned long long>(c.received), static_cast<unsigned long long>(c.lost),
             static_cast<unsigned long long>(c.duplicated),
             static_cast<unsigned long long>(c.reordered),
             static_cast<unsigned long long>(c.mismatched_samples));
    written = StdoutWritten() && !receiver.WavStdoutFailed();
  }
  const bool wav_ok = receiver.Stop();
  if (auto wav_error = receiver.NewWavError()) ToolMessage("error: " + *wav_error);
  const StreamCounts c = receiver.Counts();
  const std::string wav_note = wav_ok ? "" : " (WAV " + receiver.WavProblem() + ")";
  // An empty stream is no clean one: the sender, its destination or the port is wrong.
  if (c.received == 0)
    PrintOut("summary: nothing arrived on 127.0.0.1:%u%s\n", receiver.Port(), wav_note.c_str());
  else
    PrintOut(
        "summary: received %llu, lost %llu, duplicated %llu, reordered %llu, restarts %llu, bad "
        "frame "
        "counts %llu, malformed %llu, samples compared %llu, mismatched %llu%s\n",
        static_cast<unsigned long long>(c.received), static_cast<unsigned long long>(c.lost),
        static_cast<unsigned long long>(c.duplicated), static_cast<unsigned long long>(c.reordered),
        static_cast<unsigned long long>(c.restarts), static_cast<unsigned long long>(c.bad_frames),
        static_cast<unsigned long long>(c.malformed),
        static_cast<unsigned long long>(c.compared_samples),
        static_cast<unsigned long long>(c.mismatched_samples), wav_note.c_str());
  // A stop is the receiver's usual end: a summary that it cut short is a fault then.
  written = StdoutWritten() && !StdCutShort(StdStream::kOut);
  hostplat::InterruptHandled();
  return written && c.received > 0 && c.Clean() && wav_ok ? 0 : 1;
}
