#include "journal.h"

#include <mutex>
#include <vector>

#include "standin_test_api.h"

namespace {
std::mutex g_mutex;
std::vector<std::string> g_lines;
}  // namespace

void JournalAppend(std::string line) {
  std::lock_guard lock(g_mutex);
  g_lines.push_back(std::move(line));
}

std::string JournalText() {
  std::lock_guard lock(g_mutex);
  std::string text;
  for (const auto& line : g_lines) text.append(line).push_back('\n');
  return text;
}

void JournalClear() {
  std::lock_guard lock(g_mutex);
  g_lines.clear();
}

std::string JournalQuote(const char* text) {
  return text ? "\"" + std::string(text) + "\"" : std::string("null");
}

QRNL_STANDIN_API int qrnlTestGetJournal(char* buffer, int size) {
  const std::string text = JournalText();
  if (buffer && size > 0) {
    const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    text.copy(buffer, n);
    buffer[n] = '\0';
  }
  return static_cast<int>(text.size());
}

QRNL_STANDIN_API void qrnlTestClearJournal() { JournalClear(); }
