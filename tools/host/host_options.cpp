#include "host_options.h"

#include <cerrno>
#include <cstdlib>

#include "host_log.h"

namespace {

bool ParseUnsigned(const std::string& text, unsigned long long max, unsigned long long& out) {
  if (text.empty() || text.size() > 19) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  out = std::strtoull(text.c_str(), nullptr, 10);
  return out <= max;
}

bool ParseSeconds(const std::string& text, double& out) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  out = std::strtod(text.c_str(), &end);
  // At most an hour: the cost meter keeps every chunk's time (at most 45 MB).
  return errno == 0 && end == text.c_str() + text.size() && out > 0 && out <= 3600;
}

}  // namespace

bool ParseDestination(const std::string& text, Destination& out) {
  const auto colon = text.rfind(':');
  if (colon == std::string::npos || colon == 0) return false;
  unsigned long long port = 0;
  if (!ParseUnsigned(text.substr(colon + 1), 65535, port) || port == 0) return false;
  out.host = text.substr(0, colon);
  out.port = static_cast<std::uint16_t>(port);
  return true;
}

std::variant<HostOptions, std::string> ParseHostOptions(const std::vector<std::string>& args) {
  HostOptions o;
  std::size_t i = 0;
  if (i < args.size() && (args[i] == "run" || args[i] == "json")) {
    o.mode = args[i] == "json" ? HostOptions::Mode::kJson : HostOptions::Mode::kRun;
    ++i;
  }
  for (; i < args.size(); ++i) {
    const std::string& name = args[i];
    if (name == "--help" || name == "-h") {
      o.help = true;
      continue;
    }
    if (name == "--file-mode") {
      o.file_mode = true;
      continue;
    }
    if (name == "--quiet") {
      o.quiet = true;
      continue;
    }
    if (name.rfind("--", 0) != 0) return "unexpected argument '" + name + "'";
    if (i + 1 >= args.size()) return name + " needs a value";
    const std::string& value = args[++i];
    unsigned long long number = 0;
    if (name == "--plugin") {
      o.plugin = value;
    } else if (name == "--frames") {
      if (!ParseUnsigned(value, 1u << 20, number) || number == 0)
        return "--frames needs a positive whole number, not '" + value + "'";
      o.frames = static_cast<std::uint32_t>(number);
    } else if (name == "--seconds") {
      if (!ParseSeconds(value, o.seconds))
        return "--seconds needs a number above 0 and at most 3600, not '" + value + "'";
    } else if (name == "--dest") {
      Destination d;
      if (!ParseDestination(value, d)) return "--dest needs HOST:PORT (port 1-65535), not '" + value + "'";
      o.dests.push_back(d);
    } else if (name == "--set") {
      o.sets.push_back(value);
    } else if (name == "--param") {
      const auto equals = value.find('=');
      if (equals == std::string::npos || equals == 0)
        return "--param needs NAME=VALUE, not '" + value + "'";
      o.params.emplace_back(value.substr(0, equals), value.substr(equals + 1));
    } else if (name == "--state-dir") {
      o.state_dir = value;
    } else if (name == "--preset-dir") {
      o.preset_dir = value;
    } else if (name == "--log-level") {
      const auto level = ParseLogLevel(value);
      if (!level) return "--log-level needs 0-10 or a level name (FATAL ... DEBUG), not '" + value + "'";
      o.log_level = *level;
    } else if (name == "--receive") {
      if (!ParseUnsigned(value, 65535, number))
        return "--receive needs a port 0-65535, not '" + value + "'";
      o.receive_port = static_cast<int>(number);
    } else if (name == "--wav") {
      o.wav = value;
    } else {
      return "unknown option " + name;
    }
  }
  if (!o.state_dir.empty() && !o.preset_dir.empty())
    return "--state-dir and --preset-dir exclude each other";
  if (!o.wav.empty() && o.receive_port < 0) return "--wav needs --receive";
  if (o.mode == HostOptions::Mode::kJson && (o.receive_port >= 0 || o.file_mode))
    return "json mode streams no audio: --receive and --file-mode do not apply";
  return o;
}

const char* HostUsage() {
  return R"(usage: qrnl-host [run] [options]   stream generated MPX through the plug-in
       qrnl-host json [options]    send each stdin line as one JSON request, print each answer
options:
  --plugin PATH       the plug-in library (default: plugqrnl beside qrnl-host)
  --frames N          frames per chunk (default 256; the plug-in allows 128,192,256,512,960,1024)
  --seconds S         length of the stream (default 10)
  --file-mode         feed as fast as possible instead of in real time (FILE_MODE)
  --dest HOST:PORT    a destination, repeatable (replaces the stored ones)
  --set JSON          a "set" request body such as {"settings":{...}}, repeatable
  --param NAME=VALUE  a host parameter, repeatable
  --state-dir DIR     the save path: the plug-in keeps its state file in DIR
  --preset-dir DIR    keep it in DIR through the host's preset manager
  --log-level L       0-10 or FATAL, ERROR, WARN, INFO, VERB ... DEBUG (default INFO)
  --receive PORT      receive and check the stream on 127.0.0.1:PORT (0: any free port)
  --wav FILE          write what the receiver got as a 192 kHz 16-bit mono WAV file
  --quiet             no live status line
)";
}
