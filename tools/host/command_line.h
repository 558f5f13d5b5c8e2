// The command lines of qrnl-host and qrnl-receive, read with the system's getopt_long
// (glibc, or mingw-w64's CRT on Windows), so that "--opt=value", "--", unique
// abbreviations and the order of options and operands behave as in every GNU tool.
// Only the error texts are the tools' own, one line each ("unknown option '--x'").
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct CommandOption {
  const char* name;   // the long name, without "--"
  char short_name;    // 0: none
  bool takes_value;
};

struct GivenOption {
  std::size_t index;  // into the table
  std::string value;  // empty for an option that takes none
};

struct CommandLine {
  std::vector<GivenOption> options;   // in the order given
  std::vector<std::string> operands;  // in the order given
};

// The most frames per chunk either tool's --frames takes.
inline constexpr std::uint32_t kMaxFrames = 1u << 20;

// [control-thread] (getopt keeps its state in globals) Reads `args` (without the
// program name) against `table`. The text of the first error, or nothing.
std::optional<std::string> ReadCommandLine(const std::vector<std::string>& args,
                                           std::span<const CommandOption> table, CommandLine& out);

// [any-thread] A whole decimal number 0..max: digits only (no sign, blank, base prefix or
// exponent), so that "0x2" or "2e1" is refused rather than read as something else.
bool ParseWholeNumber(const std::string& text, std::uint64_t max, std::uint64_t& out);

// [any-thread] A decimal number such as "2", "2.5" or ".5": digits with at most one
// point, nothing else.
bool ParseDecimal(const std::string& text, double& out);
