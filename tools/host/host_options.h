// The command line of qrnl-host.
//
//   qrnl-host [run] [options]   stream generated MPX through the plug-in
//   qrnl-host json [options]    one JSON request per stdin line, one answer per line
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
  int receive_port = -1;              // in-process receiver; 0 picks a free port
  std::string wav;                    // the receiver writes what it got
  bool quiet = false;                 // no live status line
  bool help = false;
};

// [any-thread] The options of `args` (without the program name), or the text of the
// first error ("--frames needs a whole number, not 'x'").
std::variant<HostOptions, std::string> ParseHostOptions(const std::vector<std::string>& args);

// [any-thread] HOST:PORT (the last ':' splits; port 1..65535), or nothing.
bool ParseDestination(const std::string& text, Destination& out);

// [any-thread] The usage text.
const char* HostUsage();
