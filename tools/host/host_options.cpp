/*
 * Turns the argument list into a HostOptions or the text of the first error. ReadCommandLine
 * matches the arguments against the kOptions table, and Apply then checks and stores one value at
 * a time in the order given. Rules that involve several options or the mode wait until all values
 * are stored, so the order on the command line does not matter to them. Help and version requests
 * leave before those rules.
 */
#include "host_options.h"

#include <array>
#include <utility>

#include "command_line.h"
#include "host_log.h"
#include "status_view.h"
#include "utf16.h"

namespace {

// The order must match kOptions row by row: ParseHostOptions casts a row's index to Option, and
// Apply uses an Option to look up the name for its messages.
enum Option : std::size_t {
  kPlugin, kFrames, kSeconds, kFileMode, kDest, kSet, kParam, kStateDir, kPresetDir,
  kLogLevel, kReceive, kWav, kQuiet, kHelp, kVersion, kOptionCount
};

// The array's size comes from kOptionCount, so a forgotten row still compiles and leaves an empty
// entry at the end. Add a new option at the same place in both lists.
constexpr std::array<CommandOption, kOptionCount> kOptions = {{
    {"plugin", 0, true},
    {"frames", 0, true},
    {"seconds", 0, true},
    {"file-mode", 0, false},
    {"dest", 0, true},
    {"set", 0, true},
    {"param", 0, true},
    {"state-dir", 0, true},
    {"preset-dir", 0, true},
    {"log-level", 0, true},
    {"receive", 0, true},
    {"wav", 0, true},
    {"quiet", 0, false},
    {"help", 'h', false},
    {"version", 'V', false},
}};

// The options json mode has no use for, with the reason.
constexpr std::pair<Option, const char*> kNotInJsonMode[] = {
    {kSeconds, "streams no audio"},
    {kFileMode, "streams no audio"},
    {kReceive, "streams no audio"},
    {kWav, "streams no audio"},
    {kQuiet, "shows no status line"},
    {kDest, "sends only the requests on stdin (set destinations with a \"set\" request there)"},
    {kSet, "sends only the requests on stdin (put the \"set\" request there)"},
};

// The range is open at 0 and closed at 3600: 0 is refused, 0.5 and 3600 pass. A NaN would fail the
// comparisons too.
bool ParseSeconds(const std::string& text, double& out) {
  // At most an hour: the cost meter keeps every chunk's time (at most 45 MB).
  return ParseDecimal(text, out) && out > 0 && out <= 3600;
}

// One option's value into `o`; the error text, or empty.
std::string Apply(Option option, const std::string& value, HostOptions& o) {
  // An empty name would quietly mean the default (or nothing at all): refused instead.
  if (value.empty() && (option == kPlugin || option == kWav))
    return std::string("--") + kOptions[option].name + " needs a file name, not ''";
  // An empty folder field stands for "not given" later on, so an empty value let through here
  // would also slip past the test that the two folder options exclude each other.
  if (value.empty() && (option == kStateDir || option == kPresetDir))
    return std::string("--") + kOptions[option].name + " needs a folder name, not ''";
  std::uint64_t number = 0;
  switch (option) {
    case kPlugin: o.plugin = value; break;
    case kFrames:
      // Zero needs its own test because the parser is given an upper limit only, and RunStream
      // divides by the frame count.
      if (!ParseWholeNumber(value, kMaxFrames, number) || number == 0)
        return "--frames needs a whole number from 1 to " + std::to_string(kMaxFrames) + ", not '" + value + "'";
      o.frames = static_cast<std::uint32_t>(number);
      break;
    case kSeconds:
      if (!ParseSeconds(value, o.seconds))
        return "--seconds needs a number above 0 and at most 3600, not '" + value + "'";
      break;
    case kFileMode: o.file_mode = true; break;
    case kDest: {
      // This test must come before ParseDestination, which splits at the last colon and would read
      // "::1:9000" as host "::1" with port 9000.
      if (IsIpv6Destination(value))
        return "--dest takes an IPv4 address or a host name, not the IPv6 address in '" + value +
               "' (the stand-in encoder and the receiver speak IPv4 only)";
      Destination d;
      if (!ParseDestination(value, d)) return "--dest needs HOST:PORT (port 1-65535), not '" + value + "'";
      // Repeated options add up, duplicates included, and keep their order.
      o.dests.push_back(d);
      break;
    }
    case kSet:
      // Refused here, with the other bad input, rather than once the plug-in runs.
      if (const std::string fault = SetTextFault(value); !fault.empty()) return "--set " + fault;
      // Kept as typed; RunStream wraps each text in a request and sends them in this order, before
      // the destinations.
      o.sets.push_back(value);
      break;
    case kParam: {
      // The first '=' splits, so a value may contain more of them: "A=b=c" gives the name "A" and
      // the value "b=c". "A=" is accepted with an empty value, "=x" is refused for lack of a name.
      const auto equals = value.find('=');
      if (equals == std::string::npos || equals == 0) return "--param needs NAME=VALUE, not '" + value + "'";
      o.params.emplace_back(value.substr(0, equals), value.substr(equals + 1));
      break;
    }
    // Both folder options share one check: ShowInvalidUtf8 returns a printable form of the value,
    // and a difference from the original means some bytes were not UTF-8. That form then goes into
    // the message in place of the raw bytes. The conditional at the end picks the field to store
    // into.
    case kStateDir:
    case kPresetDir:
      // The plug-in takes the folder's path as UTF-16: bytes that are not UTF-8 have no
      // such form and would reach it as U+FFFD, naming another folder.
      if (const std::string shown = ShowInvalidUtf8(value); shown != value)
        return std::string("--") + kOptions[option].name + " '" + shown +
               "' is not valid UTF-8: the plug-in takes the folder's path as UTF-16, which cannot carry those bytes";
      (option == kStateDir ? o.state_dir : o.preset_dir) = value;
      break;
    case kLogLevel: {
      // The optional is tested for presence, not for its number, so level 0 is accepted as a valid
      // setting.
      const auto level = ParseLogLevel(value);
      if (!level) return "--log-level needs 0-10 or a level name (FATAL ... DEBUG), not '" + value + "'";
      o.log_level = *level;
      // Without this flag an explicit level 4 would look like the default. RunVersion needs the
      // difference: it loads the plug-in with level 2 unless a level was asked for.
      o.log_level_given = true;
      break;
    }
    case kReceive:
      // Port 0 is valid here, unlike in a destination, and asks for any free port. "No receiver"
      // is therefore -1, which is why the field is an int and not a 16-bit port.
      if (!ParseWholeNumber(value, 65535, number)) return "--receive needs a port 0-65535, not '" + value + "'";
      o.receive_port = static_cast<int>(number);
      break;
    case kWav: o.wav = value; break;
    case kQuiet: o.quiet = true; break;
    case kHelp: o.help = true; break;
    case kVersion: o.version = true; break;
    // Not a real option; the case is here so that the switch names every enumerator.
    case kOptionCount: break;
  }
  return {};
}

}  // namespace

// Writes to the result only after host and port have both passed, so a failed call leaves it as it
// was. "localhost:9000" gives host "localhost" and port 9000; ":9000" fails for its empty host and
// "localhost:0" for its port.
bool ParseDestination(const std::string& text, Destination& out) {
  const auto colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  std::uint64_t port = 0;
  if (!ParseWholeNumber(text.substr(colon + 1), 65535, port) || port == 0) return false;
  out.host = text.substr(0, colon);
  out.port = static_cast<std::uint16_t>(port);
  return true;
}

// Compares the first colon with the last. In "::1:9000" they stand at 0 and 3, so it is IPv6; in
// "localhost:9000" both are at 9, so it is not. Text without a colon gives npos twice, counts as
// not IPv6, and is left for ParseDestination to refuse.
bool IsIpv6Destination(const std::string& text) {
  // An IPv6 address has colons of its own; written with a port it is bracketed.
  return text.find('[') != std::string::npos || text.find(':') != text.rfind(':');
}

// Works in stages: split the arguments, apply the values, settle the mode, then test the
// combinations. The first failing stage decides the error text.
std::variant<HostOptions, std::string> ParseHostOptions(const std::vector<std::string>& args) {
  CommandLine line;
  if (auto error = ReadCommandLine(args, kOptions, line)) return *error;
  HostOptions o;
  // Where an option holds a single value, the last one given wins: "--frames 128 --frames 256"
  // leaves 256. A bad earlier value is still an error, even if a good one follows.
  for (const GivenOption& given : line.options)
    if (std::string error = Apply(static_cast<Option>(given.index), given.value, o); !error.empty()) return error;
  // At most one operand is allowed, and it must be a mode name. With several, the message names
  // the last: "run json" complains about "json".
  if (line.operands.size() > 1 || (line.operands.size() == 1 && line.operands[0] != "run" && line.operands[0] != "json"))
    return "unexpected argument '" + line.operands.back() + "'";
  if (!line.operands.empty() && line.operands[0] == "json") o.mode = HostOptions::Mode::kJson;
  // Leaves before the combination rules, so "json --wav x --help" still shows the help. Malformed
  // values have already been refused by then.
  if (o.help || o.version) return o;
  // Walks the options as given, not the fields of the result: "--seconds 10" equals the default
  // and could not be told from an absent option there.
  if (o.mode == HostOptions::Mode::kJson)
    for (const GivenOption& given : line.options)
      for (const auto& [option, why] : kNotInJsonMode)
        if (given.index == option)
          return std::string("--") + kOptions[option].name + " does not apply in json mode, which " + why;
  if (!o.state_dir.empty() && !o.preset_dir.empty()) return "--state-dir and --preset-dir exclude each other";
  // A negative port means --receive was not given, so "--receive 0" satisfies this rule.
  if (!o.wav.empty() && o.receive_port < 0) return "--wav needs --receive";
  return o;
}

// The text is a fixed literal. Its option names, limits and defaults are not taken from kOptions,
// kMaxFrames or HostOptions, so a change to any of those has to be repeated here by hand.
const char* HostUsage() {
  return R"(usage: qrnl-host [run] [options]   stream generated MPX through the plug-in
       qrnl-host json [options]    send each stdin line as one JSON request, print each answer
       qrnl-host --version         the versions of qrnl-host, the plug-in and its encoder library
options (also as --option=value; an empty name is refused):
  --plugin FILE       the plug-in library (default: plugqrnl beside qrnl-host)
  --frames N          frames per chunk, 1 to 1048576 (default 256; the plug-in allows
                      128, 192, 256, 512, 960 and 1024)
  --seconds S         length of the stream in seconds, a decimal number above 0 and
                      at most 3600 (an hour; default 10)
  --file-mode         process like a file (the host parameter FILE_MODE): no real-time
                      pacing; the host waits for the encoder to start after the first
                      chunk and never feeds faster than the encoder's send queue and the
                      receiver (and its WAV file's reader) take the datagrams
  --dest HOST:PORT    a destination, IPv4 or a host name, port 1 to 65535, repeatable
                      (replaces the stored ones)
  --set JSON          a "set" request body such as {"settings":{...}}, repeatable; the
                      plug-in's warnings about it are printed on stderr
  --param NAME=VALUE  a host parameter, repeatable
  --state-dir DIR     the save path: the plug-in keeps its state file in DIR (a name in
                      UTF-8: the plug-in takes it as UTF-16)
  --preset-dir DIR    keep it in DIR through the host's preset manager (UTF-8 too)
  --log-level L       0-10 or FATAL, ERROR, WARN, INFO, VERB ... DEBUG (default INFO)
  --receive PORT      receive and check the stream on 127.0.0.1:PORT, 0 to 65535 (0: any
                      free port)
  --wav FILE          write what the receiver got as a 192 kHz 16-bit mono WAV file,
                      its sizes brought up to date once a second and before they lag a
                      second of audio, so that it is readable however the host ends; a
                      pipe or FIFO, which cannot seek, gets the whole stream with its
                      sizes unknown (0xFFFFFFFF), as WAV tools write to a pipe. "-" is
                      standard output; when FILE is standard output, by any name
                      (/dev/stdout too), the lines of qrnl-host go to stderr. The file
                      is written on a thread of its own, with 21.8 s of audio in hand:
                      what a slow or stopped reader leaves no room for is left out, and
                      the summary says the file was cut short
  --quiet             no live status line
  -h, --help          this text
  -V, --version       the versions, then exit
json mode: each line of stdin is one request and gets one answer line on stdout; blank
  lines are skipped. A line longer than the plug-in's limit of 1 MiB is cut after
  1 MiB + 1 byte (which the plug-in refuses) and the rest of it is skipped; a line cut
  short by a stop signal is not sent (a stop ends json mode whenever it comes, also
  while it waits for input); a line with a NUL byte is not sent at all and counts as
  refused. A stdin that cannot be read (a folder, a descriptor open for writing
  only) or is closed is an error. It takes --plugin, --frames, --param,
  --state-dir, --preset-dir and --log-level; every other option is refused.
exit status:
  0    clean: the stream arrived complete and exact (or no receiver was asked for);
       in json mode, no request was answered with an ERROR
  1    a fault: an error line says which (also a write to stdout that failed), or
       the line "result: FAILED: ..." names every reason (nothing arrived,
       datagrams lost, samples differ, the WAV file not written or cut short,
       the state not saved, ...); in json mode, a request answered with an ERROR or a line
       refused, a stdin that cannot be read, or an error line: the state was
       not saved
  2    a bad command line (an empty name, a count of 0 and a --set the plug-in
       would refuse among them: one that nests deeper than 256 levels in the
       request {"set":...} that carries it, or starts with a byte-order mark)
  3    the library cannot stream: it has no VORTAN_Plugin_Init, or its StartUpdate
       attached no timer, so its encoder can never start
  130  stopped by SIGINT (Ctrl-C), 143 by SIGTERM, 129 by SIGHUP (the terminal closed):
       each after an orderly stop that saves the state, and the summary, whose
       last line says whether the state was saved (also a stop that comes while
       the stream is being closed); a second SIGINT or SIGTERM ends the process
       at once, a second SIGHUP (a closed terminal sends two) does not. Output
       that waits for a reader that stopped reading gets 2 s after a stop, then
       the rest of it is left out (the other stream says so)
)";
}
