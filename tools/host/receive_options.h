// The command line of qrnl-receive (see ReceiveUsage).
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

struct ReceiveOptions {
  std::uint16_t port = 0;    // 0: any free port
  std::uint32_t frames = 0;  // 0: the first datagram's count
  std::uint32_t seconds = 0; // 0: until Ctrl-C
  bool compare = false;
  std::string wav;
  bool help = false;
  bool version = false;
};

// [control-thread] The options of `args` (without the program name), or the text of the
// first error. Uses getopt_long.
std::variant<ReceiveOptions, std::string> ParseReceiveOptions(const std::vector<std::string>& args);

// [any-thread] The usage text.
const char* ReceiveUsage();
