#include "command_line.h"

#include <getopt.h>

#include <cstdlib>

namespace {

// getopt_long returns this plus the table index for a long option, above every char.
constexpr int kLongBase = 0x1000;

// The error text for the option that getopt_long refused: `text` is the argument it
// stopped at, `code` its return (':' a missing value, '?' anything else), `short_name`
// the refused short option (0 for a long one).
std::string OptionError(const std::string& text, int code, int short_name,
                        std::span<const CommandOption> table) {
  if (short_name != 0) {
    const std::string shown = std::string("-") + static_cast<char>(short_name);
    return code == ':' ? shown + " needs a value" : "unknown option '" + shown + "'";
  }
  const auto equals = text.find('=');
  const std::string name = text.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
  std::vector<const CommandOption*> matches;
  for (const CommandOption& option : table) {
    const std::string candidate = option.name;
    if (candidate == name) {
      matches.assign(1, &option);
      break;
    }
    if (candidate.compare(0, name.size(), name) == 0) matches.push_back(&option);
  }
  const std::string shown = text.substr(0, equals);
  if (matches.empty() || name.empty()) return "unknown option '" + shown + "'";
  if (matches.size() > 1) {
    std::string list;
    for (const CommandOption* option : matches) list += std::string(list.empty() ? "" : ", ") + "--" + option->name;
    return "option '" + shown + "' is ambiguous (" + list + ")";
  }
  const std::string full = std::string("--") + matches[0]->name;
  if (!matches[0]->takes_value) return full + " takes no value";
  return full + " needs a value";
}

}  // namespace

std::optional<std::string> ReadCommandLine(const std::vector<std::string>& args,
                                           std::span<const CommandOption> table, CommandLine& out) {
  out = {};
  // getopt_long may reorder argv (options first), so it gets copies.
  std::vector<std::string> storage;
  storage.reserve(args.size() + 1);
  storage.emplace_back("program");
  storage.insert(storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& text : storage) argv.push_back(text.data());
  argv.push_back(nullptr);

  // A leading ':' makes a missing value ':' rather than '?'.
  std::string shorts = ":";
  std::vector<option> longs;
  for (std::size_t i = 0; i < table.size(); ++i) {
    longs.push_back({table[i].name, table[i].takes_value ? required_argument : no_argument, nullptr,
                     kLongBase + static_cast<int>(i)});
    if (table[i].short_name != 0) {
      shorts += table[i].short_name;
      if (table[i].takes_value) shorts += ':';
    }
  }
  longs.push_back({nullptr, 0, nullptr, 0});

  const int argc = static_cast<int>(storage.size());
  optind = 0;  // both getopt implementations start over from 0, state and all
  opterr = 0;  // the errors are written by the tools, one line each
  for (;;) {
    const int code = getopt_long(argc, argv.data(), shorts.c_str(), longs.data(), nullptr);
    if (code == -1) break;
    if (code == '?' || code == ':') {
      // A refused long option leaves optopt 0 or its table code; a short one its letter.
      const int refused_short = optopt > 0 && optopt < kLongBase ? optopt : 0;
      const std::string text = optind >= 1 && optind <= argc ? argv[optind - 1] : "";
      return OptionError(text, code, refused_short, table);
    }
    std::size_t index = table.size();
    if (code >= kLongBase) {
      index = static_cast<std::size_t>(code - kLongBase);
    } else {
      for (std::size_t i = 0; i < table.size(); ++i)
        if (table[i].short_name == code) index = i;
    }
    if (index >= table.size()) return "unknown option '-" + std::string(1, static_cast<char>(code)) + "'";
    out.options.push_back({index, table[index].takes_value && optarg ? optarg : ""});
  }
  for (int i = optind; i < argc; ++i) out.operands.emplace_back(argv[static_cast<std::size_t>(i)]);
  return std::nullopt;
}

bool ParseWholeNumber(const std::string& text, std::uint64_t max, std::uint64_t& out) {
  if (text.empty() || text.size() > 18 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  out = std::strtoull(text.c_str(), nullptr, 10);
  return out <= max;
}

bool ParseDecimal(const std::string& text, double& out) {
  const auto point = text.find('.');
  const std::string digits = point == std::string::npos ? text : text.substr(0, point) + text.substr(point + 1);
  if (digits.empty() || digits.size() > 30 || digits.find_first_not_of("0123456789") != std::string::npos)
    return false;
  out = std::strtod(text.c_str(), nullptr);
  return true;
}
