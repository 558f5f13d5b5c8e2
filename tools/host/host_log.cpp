/*
 * Drops log lines above a shared level and writes the rest to stderr behind a padded level name,
 * while the tool's own messages go there behind the tool's name. Level and name are atomics, so
 * other threads may log while either is being set. Both kinds of line pass through WriteStd; the
 * final line of a process ending on an exception goes straight to stderr instead.
 */
#include "host_log.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "no_throw.h"
#include "standard_streams.h"

namespace {

// Entry i names level i + 1; LogLevelName and ParseLogLevel both count on that order.
const char* const kNames[] = {"FATAL", "ERROR", "WARN",  "INFO",  "VERB",
                              "VERB2", "VERB3", "VERB4", "VERB5", "DEBUG"};
std::atomic<int> g_level{4};
std::atomic<const char*> g_tool_name{"qrnl-host"};

}  // namespace

const char* LogLevelName(int level) {
  return level >= 1 && level <= 10 ? kNames[level - 1] : "NONE";
}

std::optional<int> ParseLogLevel(const std::string& text) {
  if (text.empty()) return std::nullopt;
  // Two digits at most keep stoi from overflowing: "07" gives 7, "11" is refused, and "100" falls
  // through to the names and matches none.
  if (text.size() <= 2 && std::isdigit(static_cast<unsigned char>(text[0])) &&
      (text.size() == 1 || std::isdigit(static_cast<unsigned char>(text[1])))) {
    const int level = std::stoi(text);
    if (level <= 10) return level;
    return std::nullopt;
  }
  std::string upper;
  for (char c : text) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (int i = 0; i < 10; ++i)
    if (upper == kNames[i]) return i + 1;
  return std::nullopt;
}

void SetHostLogLevel(int level) { g_level = level; }

extern "C" void HostLogLine(std::int32_t level, const char* text) {
  if (level > g_level.load()) return;
  std::string line = text ? text : "(null)";
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  std::string name = LogLevelName(level);
  if (name.size() < 5) name.resize(5, ' ');  // "%-5s"
  WriteStd(StdStream::kErr, name + " " + line + "\n");
}

// Stores the pointer, not the text, so the string must outlive every later message.
void SetToolName(const char* name) { g_tool_name = name; }

const char* ToolName() { return g_tool_name.load(); }

void ToolMessage(const std::string& text) {
  WriteStd(StdStream::kErr, std::string(g_tool_name.load()) + ": " + text + "\n");
}

void EndOnException(const char* what) noexcept {
  // No allocation: the exception may be a lack of memory. (Past the stream's own thread:
  // a line of it still waiting there comes after this one.)
  std::fprintf(stderr, "%s: error: %s\n", g_tool_name.load(), what);
  // _Exit flushes no stdio buffers and runs no destructors, so the flush has to come first.
  std::fflush(nullptr);
  std::_Exit(1);
}
