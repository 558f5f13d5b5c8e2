// plugqrnl_load_host MODE [--source DIR] [options]: see load_host.h and the modes'
// files. --source names the folder of the plug-in and the encoder library to test
// (default: this program's own).
//
//   cycles      [--cycles N] loads per folder (more than 20), [--lengths L1,L2] the folders' path lengths
//   static-tls  (Linux)
//   kept        (Linux)
//   relative
//   parked-log  (runs parked-log-row once per row)
//   exit        (runs exit-child 20 times)
//   exit-in-log (runs exit-in-log-child 20 times)
//
// Exits 0 when every check held, 1 when one failed (a line says which), 2 on a bad
// command line.
#include <cstdlib>
#include <exception>
#include <string_view>

#include "load_cycles/load_host.h"
#include "platform/module_file.h"

namespace loadhost {

std::filesystem::path ExecutableFolder() { return platform::ThisModuleFile().parent_path(); }

}  // namespace loadhost

namespace {

using loadhost::Options;
using loadhost::Say;

// A whole decimal number of at most `limit`.
bool ParseNumber(const std::string& text, unsigned long limit, unsigned long& value) {
  char* end = nullptr;
  value = std::strtoul(text.c_str(), &end, 10);
  return !text.empty() && *end == '\0' && value <= limit;
}

bool ParseLengths(std::string_view text, std::vector<std::size_t>& lengths) {
  lengths.clear();
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    unsigned long value = 0;
    if (!ParseNumber(std::string(text.substr(0, comma)), 4096, value)) return false;
    lengths.push_back(value);
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
  }
  return !lengths.empty();
}

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string_view name = argv[i];
    const char* value = argv[i + 1];
    if (name == "--source") options.source = value;
    else if (name == "--cycles") {
      unsigned long cycles = 0;
      if (!ParseNumber(value, 100000, cycles)) return false;
      options.cycles = static_cast<int>(cycles);
    }
    else if (name == "--lengths") { if (!ParseLengths(value, options.lengths)) return false; }
    else if (name == "--row") options.row = value;
    else return false;
  }
  if (options.source.empty()) options.source = loadhost::ExecutableFolder();
  return argc % 2 == 0 && options.cycles > loadhost::kWarmUp;
}

int Run(std::string_view mode, const Options& options) {
  if (mode == "cycles") return loadhost::RunCycles(options);
  if (mode == "relative") return loadhost::RunRelativeLoad(options);
  if (mode == "parked-log") return loadhost::RunParkedLog(options);
  if (mode == "parked-log-row") return loadhost::RunParkedLogRow(options);
  if (mode == "exit") return loadhost::RunExitRace(options);
  if (mode == "exit-child") return loadhost::RunExitChild(options);
  if (mode == "exit-in-log") return loadhost::RunExitInLog(options);
  if (mode == "exit-in-log-child") return loadhost::RunExitInLogChild(options);
#ifndef _WIN32
  if (mode == "static-tls") return loadhost::RunStaticTls(options);
  if (mode == "kept") return loadhost::RunKeptLibraries(options);
#endif
  Say("unknown mode: " + std::string(mode));
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (argc < 2 || !ParseOptions(argc, argv, options)) {
    Say("usage: plugqrnl_load_host cycles|static-tls|kept|relative|parked-log|exit|exit-in-log "
        "[--source DIR] [options]");
    return 2;
  }
  int result = 2;
  try {
    result = Run(argv[1], options);
  } catch (const std::exception& e) {
    Say(std::string("FAILED: ") + e.what());
    result = 1;
  }
  // Registered last, so it runs first at exit: the plug-in's static objects, destroyed
  // after it, must not reach the host any more.
  std::atexit(&loadhost::HostGone);
  return result;
}
