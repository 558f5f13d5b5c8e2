// qrnl-receive PORT [--frames N] [--seconds S] [--compare] [--wav FILE]
// Receives the stand-in encoder's stream on 127.0.0.1:PORT, checks the sequence numbers
// and frame counts (and with --compare the samples against the generated signal),
// prints a status line a second and a summary. Ends after S seconds or on Ctrl-C;
// exit 0 when the stream was clean.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "receiver.h"
#include "tool_platform.h"

namespace {

int Usage(const std::string& error) {
  std::fprintf(stderr, "qrnl-receive: error: %s\n", error.c_str());
  std::fprintf(stderr, "usage: qrnl-receive PORT [--frames N] [--seconds S] [--compare] [--wav FILE]\n");
  return 2;
}

bool Number(const std::string& text, unsigned long max, unsigned long& out) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 9) return false;
  out = std::stoul(text);
  return out <= max;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned long port = 0, frames = 0, seconds = 0;
  bool compare = false, have_port = false;
  std::string wav;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--compare") {
      compare = true;
    } else if (arg == "--frames" && has_value) {
      if (!Number(argv[++i], 1u << 20, frames)) return Usage("--frames needs a whole number");
    } else if (arg == "--seconds" && has_value) {
      if (!Number(argv[++i], 86400, seconds)) return Usage("--seconds needs a whole number");
    } else if (arg == "--wav" && has_value) {
      wav = argv[++i];
    } else if (!have_port && Number(arg, 65535, port)) {
      have_port = true;
    } else {
      return Usage("unexpected argument '" + arg + "'");
    }
  }
  if (!have_port) return Usage("the port is missing");

  hostplat::InstallInterruptHandler();
  Receiver receiver;
  std::string error;
  if (!receiver.Start(static_cast<std::uint16_t>(port), static_cast<std::uint32_t>(frames), compare, wav, error)) {
    std::fprintf(stderr, "qrnl-receive: error: %s\n", error.c_str());
    return 1;
  }
  std::printf("receiving on 127.0.0.1:%u\n", receiver.Port());
  std::fflush(stdout);
  const auto started = std::chrono::steady_clock::now();
  auto next = started + std::chrono::seconds(1);
  while (!hostplat::InterruptRequested()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto now = std::chrono::steady_clock::now();
    if (seconds && now - started >= std::chrono::seconds(seconds)) break;
    if (now < next) continue;
    next += std::chrono::seconds(1);
    const StreamCounts c = receiver.Counts();
    std::printf("received %llu  lost %llu  duplicated %llu  reordered %llu  mismatched samples %llu\n",
                static_cast<unsigned long long>(c.received), static_cast<unsigned long long>(c.lost),
                static_cast<unsigned long long>(c.duplicated), static_cast<unsigned long long>(c.reordered),
                static_cast<unsigned long long>(c.mismatched_samples));
    std::fflush(stdout);
  }
  const bool wav_ok = receiver.Stop();
  const StreamCounts c = receiver.Counts();
  std::printf("summary: received %llu, lost %llu, duplicated %llu, reordered %llu, restarts %llu, bad frame counts "
              "%llu, malformed %llu, samples compared %llu, mismatched %llu%s\n",
              static_cast<unsigned long long>(c.received), static_cast<unsigned long long>(c.lost),
              static_cast<unsigned long long>(c.duplicated), static_cast<unsigned long long>(c.reordered),
              static_cast<unsigned long long>(c.restarts), static_cast<unsigned long long>(c.bad_frames),
              static_cast<unsigned long long>(c.malformed), static_cast<unsigned long long>(c.compared_samples),
              static_cast<unsigned long long>(c.mismatched_samples), wav_ok ? "" : " (WAV write failed)");
  return c.Clean() && wav_ok ? 0 : 1;
}
