#include "host_run.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cost_meter.h"
#include "file_pacer.h"
#include "host_log.h"
#include "json_mode.h"
#include "mpx_signal.h"
#include "no_throw.h"
#include "platform/module_file.h"
#include "plugin_host.h"
#include "preset_directory.h"
#include "receiver.h"
#include "standard_streams.h"
#include "status_view.h"
#include "stdout_check.h"
#include "stream_faults.h"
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

// The plug-in beside the executable, however long the executable's path is; "" when
// the system does not say where that is. Never the working folder in its place: a
// plug-in from there is not the one beside the tool.
std::string DefaultPlugin() {
  const std::filesystem::path executable = platform::ThisModuleFile();
  return executable.empty() ? std::string()
                            : Utf8FromPath(executable.parent_path() / hostplat::kPluginFileName);
}

// The plug-in to load; "" with the error line printed when there is none to name.
std::string PluginPath(const HostOptions& options) {
  if (!options.plugin.empty()) return options.plugin;
  const std::string path = DefaultPlugin();
  if (path.empty()) ToolMessage("error: the folder of qrnl-host itself is unknown: name the plug-in with --plugin");
  return path;
}

// Loads and opens the plug-in; the error line is printed here. Returns 0 or the exit code.
int OpenPlugin(PluginHost& plugin, const HostOptions& options) {
  const std::string path = PluginPath(options);
  if (path.empty()) return kExitFault;
  std::string error;
  if (!plugin.Load(path, options.log_level, error)) {
    ToolMessage("error: " + error);
    return error.find("has no export") != std::string::npos ? kExitIncomplete : kExitFault;
  }
  if (!plugin.Open(options, error)) {
    ToolMessage("error: " + error);
    return kExitFault;
  }
  return 0;
}

// One request of the host's own; every warning of the answer goes to stderr, one line
// each with the request, since nobody else sees the answer.
std::string AskAndWarn(PluginHost& plugin, const std::string& request) {
  const std::string answer = plugin.Ask(request);
  for (const std::string& warning : AnswerWarnings(answer))
    ToolMessage("warning: the plug-in answered " + OneLine(request, 300) + " with: " + OneLine(warning, 1000));
  return answer;
}

// The audio thread: generated chunks, paced from the steady clock (in file mode by the
// pacer, as fast as the encoder and the receiver allow), each ProcessAudio call timed.
struct AudioFeed {
  const PluginDescriptor* plugin;
  PluginInstance* instance;
  std::uint32_t frames;
  std::uint64_t total_chunks;
  FilePacer* pacer;  // file mode only
  CostMeter meter;
  std::atomic<std::uint64_t>& fed;  // chunks handed to ProcessAudio so far
  std::atomic<bool> stop{false};
  Clock::time_point started, ended;

  AudioFeed(const PluginDescriptor* p, PluginInstance* i, std::uint32_t n, std::uint64_t total, FilePacer* file_pacer,
            std::atomic<std::uint64_t>& counter)
      : plugin(p), instance(i), frames(n), total_chunks(total), pacer(file_pacer), meter(n, total), fed(counter) {}

  void Run() {
    hostplat::NameThisThread("qrnl-audio");
    AlignedChunk input(frames), output(frames);
    started = Clock::now();
    for (std::uint64_t k = 0; k < total_chunks && !stop.load(); ++k) {
      mpxsignal::Fill(k * frames, input.Data(), frames);
      if (pacer) {
        pacer->BeforeChunk(k);
        if (stop.load()) break;
      } else {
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

// What the file-mode host asks while it feeds: the plug-in's operating state, the
// stand-in's send queue (a real encoder library has no such query; without a
// destination there is no queue to wait for) and the receiver with its WAV file.
PaceProbes FileModeProbes(PluginHost& plugin, bool any_destination, const Receiver* receiver) {
  PaceProbes probes;
  const PluginDescriptor* d = &plugin.Descriptor();
  PluginInstance* instance = plugin.Instance();
  probes.operating = [d, instance] { return d->IsOperating && d->IsOperating(instance) == 1; };
  using RoomQuery = int (*)();
  auto room = reinterpret_cast<RoomQuery>(plugin.EncoderSymbol("qrnlTestSendQueueRoom"));
  if (room && any_destination) probes.send_queue_room = [room] { return room(); };
  if (receiver) {
    probes.received = [receiver] { return receiver->Position(); };
    probes.sent = [receiver](std::uint64_t fed) { return receiver->SentEstimate(fed); };
    probes.wav_held = [receiver] { return receiver->WavHeld(); };
    probes.wav_taken = [receiver] { return receiver->WavTaken(); };
  }
  return probes;
}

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

std::string Milliseconds(std::chrono::nanoseconds duration) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f ms", std::chrono::duration<double, std::milli>(duration).count());
  return text;
}

// "1 chunk (1.3 ms of audio)"
std::string ChunksOfAudio(std::uint64_t chunks, std::uint32_t frames) {
  char text[96];
  std::snprintf(text, sizeof text, "%llu chunk%s (%.1f ms of audio)", static_cast<unsigned long long>(chunks),
                chunks == 1 ? "" : "s", static_cast<double>(chunks) * frames * 1000.0 / mpxsignal::kSampleRate);
  return text;
}

// After PluginHost::Close: whether the plug-in stored its state; a line says so when it
// did not, since the settings of the run are then lost at the next start.
bool StateSavedOrSaySo(const PluginHost& plugin) {
  if (plugin.StateSaved()) return true;
  ToolMessage("error: the state was not saved: the plug-in's save failed (its log says why)");
  return false;
}

}  // namespace

int RunStream(const HostOptions& options) {
  hostplat::InstallInterruptHandler();
  std::string error;
  for (const auto& d : options.dests)
    if (!hostplat::CheckUdpDestination(d.host, d.port, error)) {
      ToolMessage("error: " + error);
      return kExitFault;
    }

  const auto total_chunks = static_cast<std::uint64_t>(
      std::ceil(options.seconds * mpxsignal::kSampleRate / options.frames));
  PluginHost plugin;
  if (!plugin.PrepareStorage(options, error)) {
    ToolMessage("error: " + error);
    return kExitFault;
  }
  std::atomic<std::uint64_t> fed_chunks{0};
  std::unique_ptr<Receiver> receiver;
  if (options.receive_port >= 0) {
    receiver = std::make_unique<Receiver>();
    receiver->WatchFedChunks(&fed_chunks);
    if (!receiver->Start(static_cast<std::uint16_t>(options.receive_port), options.frames, true, options.wav,
                         error)) {
      ToolMessage("error: " + error);
      return kExitFault;
    }
    // A WAV file on standard output holds the header and the samples alone, as WAV
    // tools write it there: the tool's lines go to stderr.
    if (receiver->WavIsStandardOutput()) hostplat::SendStdoutToStderr();
  }
  if (const int code = OpenPlugin(plugin, options)) return code;
  if (plugin.Services().live_timers_ == 0) {
    ToolMessage("error: the plug-in attached no timer on StartUpdate, so its encoder can never start");
    return kExitIncomplete;
  }
  PrintOut("plug-in %s %s, %u frames per chunk, state %s\n", plugin.Descriptor().name,
           plugin.Descriptor().version, options.frames, plugin.StateOrigin());
  // Once a write to stdout failed, nobody reads the rest: the stream stops at once, in
  // order, as after a stop signal (the settings asked for are in the state it saves).
  bool written = StdoutWritten();

  // Settings before the audio: the --set requests, then the destinations.
  for (const auto& text : options.sets) {
    std::string why;
    if (!AnswerOk(AskAndWarn(plugin, SetRequest(text)), why)) {
      ToolMessage("error: --set " + text + ": " + why);
      return kExitFault;
    }
  }
  std::vector<std::pair<std::string, int>> dests;
  for (const auto& d : options.dests) dests.emplace_back(d.host, d.port);
  if (receiver) dests.emplace_back("127.0.0.1", receiver->Port());
  if (!dests.empty()) {
    std::string why;
    if (!AnswerOk(AskAndWarn(plugin, DestinationsRequest(dests)), why)) {
      ToolMessage("error: the destinations were refused: " + why);
      return kExitFault;
    }
  }
  StatusView view = ParseStatus(AskAndWarn(plugin, R"({"get":null})"));
  AskAndWarn(plugin, R"({"change":null})");  // from here on "change" reports only news

  std::unique_ptr<FilePacer> pacer;
  if (options.file_mode)
    pacer = std::make_unique<FilePacer>(FileModeProbes(plugin, !dests.empty(), receiver.get()), PaceClock::Steady());
  AudioFeed feed(&plugin.Descriptor(), plugin.Instance(), options.frames, total_chunks, pacer.get(), fed_chunks);

  std::thread audio([&feed] { RunGuarded([&feed] { feed.Run(); }); });
  const bool live = !options.quiet;
  const bool overwrite = hostplat::StdoutIsTerminal();
  const auto started = Clock::now();
  auto next_poll = started + std::chrono::seconds(1);
  bool interrupted = false;
  while (feed.fed.load() < total_chunks) {
    // A write that failed on a terminal that was closed is the hangup's stop.
    interrupted = written ? hostplat::InterruptRequested() : hostplat::StopOrHangup();
    if (interrupted || !written) {
      feed.stop = true;
      if (pacer) pacer->Stop();  // a wait for a stalled party ends now, not after 10 s
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (Clock::now() < next_poll) continue;
    next_poll += std::chrono::seconds(1);
    if (receiver) {
      if (auto wav_error = receiver->NewWavError()) ToolMessage("error: " + *wav_error);
      // A WAV file on stdout whose reader went away: nobody reads the rest either.
      if (receiver->WavStdoutFailed()) written = false;
    }
    if (ChangeReported(AskAndWarn(plugin, R"({"change":null})")))
      view = ParseStatus(AskAndWarn(plugin, R"({"get":null})"));
    if (live) {
      const double elapsed = std::chrono::duration<double>(Clock::now() - started).count();
      const std::string line = StatusLine(elapsed, feed.fed.load(), view, receiver.get());
      // Cut to the terminal's width: a wrapped line would leave its rows behind.
      if (overwrite)
        PrintOut("\r%s\033[K", FitToWidth(line, hostplat::TerminalColumns()).c_str());
      else
        PrintOut("%s\n", line.c_str());
      written = StdoutWritten() && written;
    }
  }
  audio.join();
  if (live && overwrite) PrintOut("\n");
  if (interrupted) PrintOut("interrupted by %s: stopping the stream\n", hostplat::InterruptName());

  const std::uint64_t fed = feed.fed.load();
  std::optional<std::uint64_t> sent;
  if (receiver) {
    // Datagrams still in flight get a moment to arrive.
    receiver->WaitFor(receiver->SentEstimate(fed).value_or(~0ull), std::chrono::milliseconds(500));
    sent = receiver->SentEstimate(fed);
  }
  view = ParseStatus(AskAndWarn(plugin, R"({"get":null})"));
  plugin.Close();  // StopUpdate, TerminateUpdate, SaveState, DeleteInstance, StaticExit
  const bool saved = StateSavedOrSaySo(plugin);
  const auto& services = plugin.Services();
  // Why the result is not ok, one reason each: a failed result always says why.
  std::vector<std::string> faults;
  if (!saved) faults.push_back("the state was not saved");
  if (services.live_timers_ || services.live_events_ || services.live_watches_) {
    ToolMessage("error: the plug-in left " + std::to_string(services.live_timers_) + " timers, " +
                std::to_string(services.live_events_) + " events and " +
                std::to_string(services.live_watches_) + " file watches behind");
    faults.push_back("the plug-in left timers, events or file watches behind");
  }

  const double audio_seconds = static_cast<double>(fed) * options.frames / mpxsignal::kSampleRate;
  const double wall = std::chrono::duration<double>(feed.ended - feed.started).count();
  PrintOut("summary: %llu chunks of %u frames (%.2f s of audio) in %.2f s, real-time factor %.2f\n",
           static_cast<unsigned long long>(fed), options.frames, audio_seconds, wall,
           wall > 0 ? audio_seconds / wall : 0.0);
  std::string encoder = "  encoder " + view.encoder;
  // The encoder starts on the plug-in's host timer once audio came, so the chunks fed
  // before it never reach the network.
  if (sent && *sent <= fed) encoder += "; " + ChunksOfAudio(fed - *sent, options.frames) + " went before it started";
  PrintOut("%s\n", encoder.c_str());
  // The stream itself is fine then, but the user may well have meant to send it.
  if (view.destinations.empty())
    PrintOut(
        "  nothing was sent: no destination was set (--dest HOST:PORT or --receive PORT sets "
        "one)\n");
  else if (view.destinations_on == 0)
    PrintOut("  nothing was sent: every destination is off\n");
  if (pacer) {
    const FilePacer::Waited& waited = pacer->WaitedFor();
    PrintOut(
        "  file mode: the host waited %s for the encoder to start, %s for its send queue, %s for "
        "the receiver\n",
        Milliseconds(waited.start).c_str(), Milliseconds(waited.queue).c_str(),
        Milliseconds(waited.receiver).c_str());
    for (const std::string& note : pacer->Notes()) PrintOut("  note: %s\n", note.c_str());
  }
  if (receiver) {
    const bool wav_ok = receiver->Stop();
    if (auto wav_error = receiver->NewWavError()) ToolMessage("error: " + *wav_error);
    StreamCounts c = receiver->Counts();
    // Datagrams that never came at the end show only against the number sent.
    if (sent && *sent > c.next_sequence) c.lost += *sent - c.next_sequence;
    PrintOut(
        "  datagrams sent %s, received %llu, lost %llu, duplicated %llu, reordered %llu, restarts "
        "%llu,"
        " bad frame counts %llu, malformed %llu\n",
        sent ? std::to_string(*sent).c_str() : "unknown",
        static_cast<unsigned long long>(c.received), static_cast<unsigned long long>(c.lost),
        static_cast<unsigned long long>(c.duplicated), static_cast<unsigned long long>(c.reordered),
        static_cast<unsigned long long>(c.restarts), static_cast<unsigned long long>(c.bad_frames),
        static_cast<unsigned long long>(c.malformed));
    PrintOut("  samples compared %llu, mismatched %llu\n",
             static_cast<unsigned long long>(c.compared_samples),
             static_cast<unsigned long long>(c.mismatched_samples));
    if (!options.wav.empty())
      PrintOut("  wav %s%s\n", options.wav.c_str(),
               wav_ok ? "" : (" (" + receiver->WavProblem() + ")").c_str());
    for (std::string& fault : StreamFaults(c, sent)) faults.push_back(std::move(fault));
    if (!wav_ok) faults.push_back("the WAV file " + options.wav + " was not written completely");
  }
  PrintOut("  per-chunk cost: %s\n", feed.meter.Summary().Text().c_str());
  // A stop that came once the audio was all fed, while the stream was being closed, is
  // answered as one during the stream.
  if (interrupted || hostplat::InterruptRequested()) {
    PrintOut("result: interrupted by %s; the state was %s\n", hostplat::InterruptName(),
             saved ? "saved" : "not saved");
    StdoutWritten();  // the stop signal's exit status holds; a failed write still says so
    hostplat::InterruptHandled();
    return hostplat::InterruptExitCode();
  }
  if (faults.empty())
    PrintOut("result: ok\n");
  else
    PrintOut("result: FAILED: %s\n", JoinReasons(faults).c_str());
  return StdoutWritten() && faults.empty() ? kExitClean : kExitFault;
}

int RunJson(const HostOptions& options) {
  if (hostplat::StdinWasClosed()) {
    ToolMessage("error: standard input is closed: json mode reads its requests from it");
    return kExitFault;
  }
  hostplat::InstallInterruptHandler();
  KeepNotesOffStdout();  // its lines are the answers alone
  PluginHost plugin;
  std::string error;
  if (!plugin.PrepareStorage(options, error)) {
    ToolMessage("error: " + error);
    return kExitFault;
  }
  if (const int code = OpenPlugin(plugin, options)) return code;
  hostplat::InputReader input(0);
  const JsonServed served = ServeJsonRequests(
      [&input](char* buffer, std::size_t size) { return input.Read(buffer, size); },
      [&plugin](const std::string& request) { return plugin.Ask(request); });
  // Input that ended, or an answer that failed, on a terminal that was closed is the
  // hangup's stop.
  hostplat::StopOrHangup();
  plugin.Close();
  return JsonExitCode(served, StateSavedOrSaySo(plugin));
}

int RunVersion(const HostOptions& options) {
  PrintOut("qrnl-host %s (the stand-in host of plugqrnl; host information version 5)\n",
           QRNL_TOOLS_VERSION);
  if (!StdoutWritten()) return kExitFault;
  PluginHost plugin;
  std::string error;
  // PluginPath printed the error line when it names none.
  const std::string path = PluginPath(options);
  if (path.empty()) return kExitFault;
  // Only errors from the plug-in's start, unless a level was asked for.
  if (!plugin.Load(path, options.log_level_given ? options.log_level : 2, error) ||
      !plugin.Initialise(error)) {
    ToolMessage("error: " + error);
    return kExitFault;
  }
  PrintOut("plug-in %s %s (%s)\n", plugin.Descriptor().name, plugin.Descriptor().version,
           plugin.Path().c_str());
  using VersionText = const char* (*)();
  const auto version = reinterpret_cast<VersionText>(plugin.EncoderSymbol("qrnlEncoderGetVersionNumberString"));
  const char* text = version ? version() : nullptr;
  if (text)
    PrintOut("encoder library %s (%s beside the plug-in)\n", text, hostplat::kEncoderFileName);
  else
    PrintOut("encoder library: not loaded (the plug-in looks for %s beside itself)\n",
             hostplat::kEncoderFileName);
  plugin.Close();
  return StdoutWritten() ? kExitClean : kExitFault;
}
