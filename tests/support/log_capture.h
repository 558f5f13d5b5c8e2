// LogCapture: see the log lines the code under test writes.
//
// It installs a recording host log callback through the real host log sink, so lines
// arrive exactly as the host would get them (UTF-8, thread log context in front), and
// sets the loggers' level. The destructor uninstalls the callback, restores the level
// and forgets the lines. Only one LogCapture may exist at a time.
//
//   LogCapture log;                       // records everything up to LL_DEBUG
//   LOGM(LL_WARN, "Rename ", path, " failed");
//   LOGA(LL_ERROR, " Got invalid process input -> injecting silence");
//   EXPECT_TRUE(log.Contains("Rename "));         // flushes the async ring first
//   EXPECT_EQ(log.Count(LL_ERROR), 1u);
//   EXPECT_EQ(log.Lines().back().text, " Got invalid process input -> injecting silence");
//
//   LogCapture quiet(LL_WARN);            // records only WARN and more severe
//
// Every query drains the asynchronous ring first, up to every record logged before it
// (also one that another thread is still writing into the ring), so LOGA lines are
// seen too; pass flush = false to look only at what has arrived. Works on Linux and
// under wine; callbacks may come from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "log/log_level.h"

struct LogLine {
  LogLevel level;
  std::string text;  // UTF-8, as handed to the host
};

class LogCapture {
 public:
  explicit LogCapture(LogLevel level = LL_DEBUG);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Every line so far, in arrival order.
  std::vector<LogLine> Lines(bool flush = true) const;
  // The texts alone.
  std::vector<std::string> Texts(bool flush = true) const;
  // Whether some line contains `text`.
  bool Contains(std::string_view text, bool flush = true) const;
  // How many lines contain `text`.
  std::size_t CountContaining(std::string_view text, bool flush = true) const;
  // How many lines have exactly this level.
  std::size_t Count(LogLevel level, bool flush = true) const;
  // Forgets the lines so far (after draining the ring, so old LOGA lines go too).
  void Clear();
  // Changes the loggers' level while capturing.
  void SetLevel(LogLevel level);

 private:
  LogLevel savedLevel_;
};
