#include "journal.h"

#include <atomic>
#include <mutex>
#include <vector>

#include "standin_test_api.h"

namespace {
std::mutex g_mutex;
std::vector<std::string> g_lines;
std::vector<unsigned> g_threads;  // the calling thread's tag of each line

unsigned ThreadTag() {
  static std::atomic<unsigned> next{1};
  thread_local const unsigned tag = next.fetch_add(1);
  return tag;
}
}  // namespace

void JournalAppend(std::string line) {
  const unsigned tag = ThreadTag();
  std::lock_guard lock(g_mutex);
  g_lines.push_back(std::move(line));
  g_threads.push_back(tag);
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
  g_threads.clear();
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

QRNL_STANDIN_API unsigned qrnlTestThreadTag() { return ThreadTag(); }

QRNL_STANDIN_API unsigned qrnlTestJournalThread(int index) {
  std::lock_guard lock(g_mutex);
  if (index < 0 || static_cast<size_t>(index) >= g_threads.size()) return 0;
  return g_threads[static_cast<size_t>(index)];
}
