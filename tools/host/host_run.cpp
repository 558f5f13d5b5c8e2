#include "host_run.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cost_meter.h"
#include "host_log.h"
#include "mpx_signal.h"
#include "plugin_host.h"
#include "receiver.h"
#include "status_view.h"
#include "tool_platform.h"

namespace {

using Clock = std::chrono::steady_clock;

// The plug-in refuses buffers that are not 64-byte aligned.
class AlignedChunk {
 public:
  explicit AlignedChunk(std::size_t frames) : storage_(frames + 16) {
    auto address = reinterpret_cast<std::uintptr_t>(storage_.data());
    data_ = reinterpret_cast<float*>((address + 63) & ~std::uintptr_t{63});
  }
  float* Data() { return data_; }

 private:
  std::vector<float> storage_;
  float* data_;
};

std::string DefaultPlugin() {
  return hostplat::ExecutableDirectory() + hostplat::kPathSeparator + hostplat::kPluginFileName;
}

// Exit codes: 0 clean, 1 a fault, 2 bad command line, 3 the plug-in cannot stream yet
// (no exports, or no timer attached on StartUpdate, so its encoder never starts),
// 130 stopped by Ctrl-C.
constexpr int kFault = 1, kIncomplete = 3, kInterrupted = 130;

// Loads and opens the plug-in; the error line is printed here. Returns 0 or the exit code.
int OpenPlugin(PluginHost& plugin, const HostOptions& options) {
  std::string error;
  const std::string path = options.plugin.empty() ? DefaultPlugin() : options.plugin;
  if (!plugin.Load(path, options.log_level, error)) {
    ToolMessage("error: " + error);
    return error.find("has no export") != std::string::npos ? kIncomplete : kFault;
  }
  if (!plugin.Open(options, error)) {
    ToolMessage("error: " + error);
    return kFault;
  }
  return 0;
}

// The audio thread: generated chunks, paced from the steady clock (or as fast as
// possible in file mode), each ProcessAudio call timed.
struct AudioFeed {
  const PluginDescriptor* plugin;
  PluginInstance* instance;
  std::uint32_t frames;
  std::uint64_t total_chunks;
  bool file_mode;
  CostMeter meter;
  std::atomic<std::uint64_t>& fed;  // chunks handed to ProcessAudio so far
  std::atomic<bool> stop{false};
  Clock::time_point started, ended;

  AudioFeed(const PluginDescriptor* p, PluginInstance* i, std::uint32_t n, std::uint64_t total, bool fast,
            std::atomic<std::uint64_t>& counter)
      : plugin(p), instance(i), frames(n), total_chunks(total), file_mode(fast), meter(n, total), fed(counter) {}

  void Run() {
    AlignedChunk input(frames), output(frames);
    started = Clock::now();
    for (std::uint64_t k = 0; k < total_chunks && !stop.load(); ++k) {
      mpxsignal::Fill(k * frames, input.Data(), frames);
      if (!file_mode) {
        const auto due = started + std::chrono::nanoseconds(
                                       static_cast<std::int64_t>(k * frames * 1e9 / mpxsignal::kSampleRate));
        std::this_thread::sleep_until(due);
      }
      const auto before = Clock::now();
      plugin->ProcessAudio(instance, input.Data(), output.Data());
      meter.Add(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - before).count());
      fed.store(k + 1);
    }
    ended = Clock::now();
  }
};

std::string StatusLine(double seconds, std::uint64_t chunks, const StatusView& view, const Receiver* rx) {
  char head[96];
  std::snprintf(head, sizeof head, "%6.1f s  chunks %-8llu encoder %s", seconds,
                static_cast<unsigned long long>(chunks), view.encoder.c_str());
  std::string line = head;
  for (const auto& d : view.destinations) line += "  " + d;
  if (rx) {
    const StreamCounts c = rx->Counts();
    line += "  received " + std::to_string(c.received) + "  lost " + std::to_string(c.lost);
  }
  return line;
}

}  // namespace

int RunStream(const HostOptions& options) {
  hostplat::InstallInterruptHandler();
  std::string error;
  for (const auto& d : options.dests)
    if (!hostplat::CheckUdpDestination(d.host, d.port, error)) {
      ToolMessage("error: " + error);
      return kFault;
    }

  const auto total_chunks = static_cast<std::uint64_t>(
      std::ceil(options.seconds * mpxsignal::kSampleRate / options.frames));
  PluginHost plugin;
  if (!plugin.PrepareStorage(options, error)) {
    ToolMessage("error: " + error);
    return kFault;
  }
  std::atomic<std::uint64_t> fed_chunks{0};
  std::unique_ptr<Receiver> receiver;
  if (options.receive_port >= 0) {
    receiver = std::make_unique<Receiver>();
    receiver->WatchFedChunks(&fed_chunks);
    if (!receiver->Start(static_cast<std::uint16_t>(options.receive_port), options.frames, true, options.wav,
                         error)) {
      ToolMessage("error: " + error);
      return kFault;
    }
  }
  if (const int code = OpenPlugin(plugin, options)) return code;
  if (plugin.Services().live_timers_ == 0) {
    ToolMessage("error: the plug-in attached no timer on StartUpdate, so its encoder can never start");
    return kIncomplete;
  }
  AudioFeed feed(&plugin.Descriptor(), plugin.Instance(), options.frames, total_chunks, options.file_mode,
                 fed_chunks);
  std::printf("plug-in %s %s, %u frames per chunk, state %s\n", plugin.Descriptor().name,
              plugin.Descriptor().version, options.frames, plugin.StateOrigin());

  // Settings before the audio: the --set requests, then the destinations.
  for (const auto& text : options.sets) {
    const std::string request = SetRequest(text);
    std::string why;
    if (request.empty() || !AnswerOk(plugin.Ask(request), why)) {
      ToolMessage("error: --set " + text + ": " + (request.empty() ? "not a JSON object" : why));
      return kFault;
    }
  }
  std::vector<std::pair<std::string, int>> dests;
  for (const auto& d : options.dests) dests.emplace_back(d.host, d.port);
  if (receiver) dests.emplace_back("127.0.0.1", receiver->Port());
  if (!dests.empty()) {
    std::string why;
    if (!AnswerOk(plugin.Ask(DestinationsRequest(dests)), why)) {
      ToolMessage("error: the destinations were refused: " + why);
      return kFault;
    }
  }
  StatusView view = ParseStatus(plugin.Ask(R"({"get":null})"));
  plugin.Ask(R"({"change":null})");  // from here on "change" reports only news

  std::thread audio([&feed] { feed.Run(); });
  const bool live = !options.quiet;
  const bool overwrite = hostplat::StdoutIsTerminal();
  const auto started = Clock::now();
  auto next_poll = started + std::chrono::seconds(1);
  bool interrupted = false;
  while (feed.fed.load() < total_chunks) {
    if (hostplat::InterruptRequested()) {
      interrupted = true;
      feed.stop = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (Clock::now() < next_poll) continue;
    next_poll += std::chrono::seconds(1);
    if (ChangeReported(plugin.Ask(R"({"change":null})"))) view = ParseStatus(plugin.Ask(R"({"get":null})"));
    if (live) {
      const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
      const std::string line = StatusLine(elapsed, feed.fed.load(), view, receiver.get());
      std::printf(overwrite ? "\r%s\033[K" : "%s\n", line.c_str());
      std::fflush(stdout);
    }
  }
  audio.join();
  if (live && overwrite) std::printf("\n");
  if (interrupted) std::printf("interrupted: stopping the stream\n");

  const std::uint64_t fed = feed.fed.load();
  std::optional<std::uint64_t> sent;
  if (receiver) {
    // Datagrams still in flight get a moment to arrive.
    receiver->WaitFor(receiver->SentEstimate(fed).value_or(~0ull), std::chrono::milliseconds(500));
    sent = receiver->SentEstimate(fed);
  }
  view = ParseStatus(plugin.Ask(R"({"get":null})"));
  plugin.Close();  // StopUpdate, TerminateUpdate, DeleteInstance (state stored), StaticExit
  const auto& services = plugin.Services();
  bool clean = true;
  if (services.live_timers_ || services.live_events_ || services.live_watches_) {
    ToolMessage("error: the plug-in left " + std::to_string(services.live_timers_) + " timers, " +
                std::to_string(services.live_events_) + " events and " +
                std::to_string(services.live_watches_) + " file watches behind");
    clean = false;
  }

  const double audio_seconds = static_cast<double>(fed) * options.frames / mpxsignal::kSampleRate;
  const double wall = std::chrono::duration<double>(feed.ended - feed.started).count();
  std::printf("summary: %llu chunks of %u frames (%.2f s of audio) in %.2f s, real-time factor %.2f\n",
              static_cast<unsigned long long>(fed), options.frames, audio_seconds, wall,
              wall > 0 ? audio_seconds / wall : 0.0);
  std::printf("  encoder %s\n", view.encoder.c_str());
  if (receiver) {
    const bool wav_ok = receiver->Stop();
    StreamCounts c = receiver->Counts();
    // Datagrams that never came at the end show only against the number sent.
    if (sent && *sent > c.next_sequence) c.lost += *sent - c.next_sequence;
    std::printf("  datagrams sent %s, received %llu, lost %llu, duplicated %llu, reordered %llu, restarts %llu,"
                " bad frame counts %llu, malformed %llu\n",
                sent ? std::to_string(*sent).c_str() : "unknown", static_cast<unsigned long long>(c.received),
                static_cast<unsigned long long>(c.lost), static_cast<unsigned long long>(c.duplicated),
                static_cast<unsigned long long>(c.reordered), static_cast<unsigned long long>(c.restarts),
                static_cast<unsigned long long>(c.bad_frames), static_cast<unsigned long long>(c.malformed));
    std::printf("  samples compared %llu, mismatched %llu\n", static_cast<unsigned long long>(c.compared_samples),
                static_cast<unsigned long long>(c.mismatched_samples));
    if (!options.wav.empty()) std::printf("  wav %s%s\n", options.wav.c_str(), wav_ok ? "" : " (write failed)");
    clean = clean && wav_ok && c.Clean() && c.received > 0;
  }
  std::printf("  per-chunk cost: %s\n", feed.meter.Summary().Text().c_str());
  if (interrupted) {
    std::printf("result: interrupted (the state was saved)\n");
    return kInterrupted;
  }
  std::printf("%s\n", clean ? "result: ok" : "result: FAILED");
  return clean ? 0 : kFault;
}

int RunJson(const HostOptions& options) {
  hostplat::InstallInterruptHandler();
  PluginHost plugin;
  std::string error;
  if (!plugin.PrepareStorage(options, error)) {
    ToolMessage("error: " + error);
    return kFault;
  }
  if (const int code = OpenPlugin(plugin, options)) return code;
  std::string line;
  while (!hostplat::InterruptRequested() && std::getline(std::cin, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    std::cout << plugin.Ask(line) << '\n' << std::flush;
  }
  plugin.Close();
  return 0;
}
