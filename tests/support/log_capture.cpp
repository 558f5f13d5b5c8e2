#include "support/log_capture.h"

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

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

// Delivers every record logged before the call. One flush is not always enough: a
// record whose producer on another thread (the encoder library's logger thread, say)
// has claimed its cell but not yet filled it holds up the records behind it, and on a
// busy machine that producer may wait for a processor a long while.
void DrainRing() {
  const std::uint64_t claimed = LogQueueClaimedCount();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (;;) {
    FlushLogQueue();
    if (LogQueueTakenCount() >= claimed || std::chrono::steady_clock::now() > deadline) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void FlushIf(bool flush) {
  if (flush) DrainRing();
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
  DrainRing();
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
  DrainRing();
  std::lock_guard<std::mutex> lock(g_mutex);
  g_lines.clear();
}

void LogCapture::SetLevel(LogLevel level) { SetLogLevel(level); }
