#include "support/log_capture.h"

#include <cstdlib>
#include <mutex>

#include "log/log_queue.h"
#include "log/log_setup.h"

namespace {

std::mutex g_mutex;
std::vector<LogLine> g_lines;
bool g_active = false;

void Record(std::int32_t level, const char* text) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_lines.push_back(LogLine{level, text ? text : ""});
}

void FlushIf(bool flush) {
  if (flush) FlushLogQueue();
}

}  // namespace

LogCapture::LogCapture(LogLevel level) : savedLevel_(GetSavedLogLevel()) {
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_active) std::abort();  // two captures at once would share one callback
    g_active = true;
    g_lines.clear();
  }
  SetLogLevel(level);
  InstallHostLogCallback(&Record);
  // Lines logged before the capture began do not belong to it.
  Clear();
}

LogCapture::~LogCapture() {
  FlushLogQueue();
  InstallHostLogCallback(nullptr);
  SetLogLevel(savedLevel_);
  std::lock_guard<std::mutex> lock(g_mutex);
  g_lines.clear();
  g_active = false;
}

std::vector<LogLine> LogCapture::Lines(bool flush) const {
  FlushIf(flush);
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_lines;
}

std::vector<std::string> LogCapture::Texts(bool flush) const {
  std::vector<std::string> texts;
  for (auto& line : Lines(flush)) texts.push_back(std::move(line.text));
  return texts;
}

bool LogCapture::Contains(std::string_view text, bool flush) const {
  return CountContaining(text, flush) > 0;
}

std::size_t LogCapture::CountContaining(std::string_view text, bool flush) const {
  std::size_t count = 0;
  for (const auto& line : Lines(flush))
    if (line.text.find(text) != std::string::npos) ++count;
  return count;
}

std::size_t LogCapture::Count(LogLevel level, bool flush) const {
  std::size_t count = 0;
  for (const auto& line : Lines(flush))
    if (line.level == level) ++count;
  return count;
}

void LogCapture::Clear() {
  FlushLogQueue();
  std::lock_guard<std::mutex> lock(g_mutex);
  g_lines.clear();
}

void LogCapture::SetLevel(LogLevel level) { SetLogLevel(level); }
