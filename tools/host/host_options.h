// The command line of qrnl-host (see HostUsage for every option and the exit codes).
//
//   qrnl-host [run] [options]   stream generated MPX through the plug-in
//   qrnl-host json [options]    one JSON request per stdin line, one answer per line
//   qrnl-host --version         the versions of the host, the plug-in and the encoder library
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

struct Destination {
  std::string host;
  std::uint16_t port = 0;
};

struct HostOptions {
  enum class Mode { kRun, kJson } mode = Mode::kRun;
  std::string plugin;                 // empty: the plug-in beside the executable
  std::uint32_t frames = 256;
  double seconds = 10;
  bool file_mode = false;             // feed as fast as possible
  std::vector<Destination> dests;
  std::vector<std::string> sets;      // each one a "set" request, as given
  std::vector<std::pair<std::string, std::string>> params;
  std::string state_dir;              // save path; the plug-in keeps DIR/state
  std::string preset_dir;             // the host's preset manager over DIR
  int log_level = 4;
  bool log_level_given = false;
  int receive_port = -1;              // in-process receiver; 0 picks a free port
  std::string wav;                    // the receiver writes what it got
  bool quiet = false;                 // no live status line
  bool help = false;
  bool version = false;
};

// The exit codes of qrnl-host.
inline constexpr int kExitClean = 0, kExitFault = 1, kExitUsage = 2, kExitIncomplete = 3;

// [control-thread] The options of `args` (without the program name), or the text of the
// first error ("--frames needs a positive whole number, not 'x'"). Uses getopt_long.
std::variant<HostOptions, std::string> ParseHostOptions(const std::vector<std::string>& args);

// [any-thread] HOST:PORT (the last ':' splits; port 1..65535), or nothing. IPv6
// addresses are not taken (see IsIpv6Destination).
bool ParseDestination(const std::string& text, Destination& out);

// [any-thread] Whether HOST:PORT names an IPv6 address ("[::1]:9000", "::1:9000"). The
// destination check, the receiver and the stand-in encoder speak IPv4 only.
bool IsIpv6Destination(const std::string& text);

// [any-thread] The usage text.
const char* HostUsage();
