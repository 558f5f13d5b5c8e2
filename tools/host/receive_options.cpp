/*
 * Turns the arguments of qrnl-receive into a ReceiveOptions value, or into the text of the first
 * error met, and holds the help text. ReadCommandLine sorts the arguments by the option table; the
 * loop then checks and stores each given option, and the port operand is looked at last. Nothing
 * is printed here: the caller tells success from failure by which alternative the variant holds.
 */
#include "receive_options.h"

#include <array>
#include <string>

#include "command_line.h"

namespace {

// These values index kOptions, so its rows must stand in this order; a new option goes at the same
// place in both, before kOptionCount, which sizes the table.
enum Option : std::size_t { kFrames, kSeconds, kCompare, kWav, kHelp, kVersion, kOptionCount };

constexpr std::array<CommandOption, kOptionCount> kOptions = {{
    {"frames", 0, true},
    {"seconds", 0, true},
    {"compare", 0, false},
    {"wav", 0, true},
    {"help", 'h', false},
    {"version", 'V', false},
}};

// A day: a WAV file of it is 33 GB.
constexpr std::uint64_t kMaxSeconds = 86400;

}  // namespace

std::variant<ReceiveOptions, std::string> ParseReceiveOptions(const std::vector<std::string>& args) {
  CommandLine line;
  if (auto error = ReadCommandLine(args, kOptions, line)) return *error;
  ReceiveOptions o;
  // A later option overwrites an earlier one, but both must be valid: "--seconds 5 --seconds 10"
  // gives 10, while "--seconds 0 --seconds 10" is an error.
  for (const GivenOption& given : line.options) {
    std::uint64_t number = 0;
    switch (static_cast<Option>(given.index)) {
      // 0 would quietly mean "take the first datagram's" or "until stopped", which
      // are what leaving the option out means: refused, as the empty name is.
      case kFrames:
        if (!ParseWholeNumber(given.value, kMaxFrames, number) || number == 0)
          return "--frames needs a whole number from 1 to " + std::to_string(kMaxFrames) + ", not '" +
                 given.value + "'";
        o.frames = static_cast<std::uint32_t>(number);
        break;
      case kSeconds:
        if (!ParseWholeNumber(given.value, kMaxSeconds, number) || number == 0)
          return "--seconds needs a whole number from 1 to " + std::to_string(kMaxSeconds) + ", not '" +
                 given.value + "'";
        o.seconds = static_cast<std::uint32_t>(number);
        break;
      case kCompare: o.compare = true; break;
      case kWav:
        if (given.value.empty()) return std::string("--wav needs a file name, not ''");
        o.wav = given.value;
        break;
      case kHelp: o.help = true; break;
      case kVersion: o.version = true; break;
      // Not an option, only the table's size; the case keeps the switch covering every enumerator.
      case kOptionCount: break;
    }
  }
  // Help and version need no port, so they return before the operands are checked. A bad option
  // value has already failed by now, even beside --help.
  if (o.help || o.version) return o;
  if (line.operands.empty()) return std::string("the port is missing");
  if (line.operands.size() > 1) return "unexpected argument '" + line.operands[1] + "'";
  const std::string& port = line.operands[0];
  // Tested apart from the range so that each mistake gets its own message: "80x" and "-1" are no
  // whole numbers, 70000 is one but out of range. The empty text needs its own test, as the search
  // finds no wrong character in it.
  if (port.empty() || port.find_first_not_of("0123456789") != std::string::npos)
    return "the port must be a whole number, not '" + port + "'";
  std::uint64_t number = 0;
  // The limit keeps the cast below from wrapping (70000 would become 4464). Unlike the counts
  // above, 0 is accepted here.
  if (!ParseWholeNumber(port, 65535, number)) return "port " + port + " is out of range (0-65535)";
  o.port = static_cast<std::uint16_t>(number);
  return o;
}

// The ranges in this text are typed by hand: change them together with kMaxFrames and kMaxSeconds.
const char* ReceiveUsage() {
  return R"(usage: qrnl-receive [options] PORT
Receives the stand-in encoder's UDP stream on 127.0.0.1:PORT (0: any free port, which
is printed), checks every sequence number and frame count, prints the counts once a
second and a summary at the end.
PORT is 0 to 65535.
options (also as --option=value; an empty name is refused):
  --compare           compare every sample with the generated test signal
  --frames N          the expected frames per datagram, 1 to 1048576 (default: the
                      first datagram's)
  --seconds S         stop after S whole seconds, 1 to 86400 (a day; default: at
                      Ctrl-C, SIGTERM or SIGHUP)
  --wav FILE          write what arrived as a 192 kHz 16-bit mono WAV file, its sizes
                      brought up to date once a second and before they lag a second of
                      audio, so that it is readable however the receiver ends; past
                      4 GiB (3.1 hours) it becomes an RF64 file, which sox reads; a pipe
                      or FIFO, which cannot seek, gets the whole stream with its sizes
                      unknown (0xFFFFFFFF), as WAV tools write to a pipe. "-" is
                      standard output; when FILE is standard output, by any name
                      (/dev/stdout too), the lines of qrnl-receive go to stderr. The file
                      is written on a thread of its own, with 21.8 s of audio in hand:
                      what a slow or stopped reader leaves no room for is left out, and
                      the summary says the file was cut short
  -h, --help          this text
  -V, --version       the version, then exit
exit status:
  0    the stream was clean: it arrived, and nothing was lost, repeated, reordered or
       different
  1    it was not, or nothing arrived at all, or the port could not be opened, or the
       WAV file not written (an error line gives the system's reason) or cut short
  2    a bad command line (an empty name and a count of 0 among them)
)";
}
