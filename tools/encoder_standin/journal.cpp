/*
 * Records lines in a queue under one mutex, each with the tag of the thread that added it. A
 * running byte count decides when the oldest lines go, and the dropped count becomes an extra
 * first line on reading. Thread lookups count lines as the text shows them, so both must treat
 * that extra line alike.
 */
#include "journal.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>

#include "standin_test_api.h"

namespace {

struct Entry {
  std::string line;
  unsigned thread;  // the calling thread's tag
};

std::mutex g_mutex;
std::deque<Entry> g_entries;
std::size_t g_bytes = 0;       // of the kept lines' text, '\n' included
std::uint64_t g_dropped = 0;   // lines dropped since the last clear

// Tags start at 1 and stay with a thread for its life, which leaves 0 free to mean "no thread".
unsigned ThreadTag() {
  static std::atomic<unsigned> next{1};
  thread_local const unsigned tag = next.fetch_add(1);
  return tag;
}

}  // namespace

void JournalAppend(std::string line) {
  const unsigned tag = ThreadTag();
  std::lock_guard lock(g_mutex);
  g_bytes += line.size() + 1;
  g_entries.push_back({std::move(line), tag});
  // The newest line is kept even if it exceeds the limit by itself.
  while (g_bytes > kJournalTextLimit && g_entries.size() > 1) {
    g_bytes -= g_entries.front().line.size() + 1;
    g_entries.pop_front();
    ++g_dropped;
  }
}

std::string JournalText() {
  std::lock_guard lock(g_mutex);
  std::string text;
  if (g_dropped > 0) text = "... " + std::to_string(g_dropped) + " earlier calls dropped\n";
  text.reserve(text.size() + g_bytes);
  for (const auto& entry : g_entries) text.append(entry.line).push_back('\n');
  return text;
}

void JournalClear() {
  std::lock_guard lock(g_mutex);
  g_entries.clear();
  g_bytes = 0;
  g_dropped = 0;
}

std::string JournalQuote(const char* text) {
  return text ? "\"" + std::string(text) + "\"" : std::string("null");
}

// Returns the full length without the terminator, whatever was copied, so a null buffer asks for
// the size. With 10 characters and size 8, it copies 7, adds '\0' and returns 10.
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
  // The line that counts the dropped ones was made by no thread.
  const std::size_t skip = g_dropped > 0 ? 1 : 0;
  // After drops, index 0 is the counting line and index 1 the first entry. Testing against `skip`
  // first keeps the unsigned subtraction from wrapping.
  if (index < 0 || static_cast<std::size_t>(index) < skip || static_cast<std::size_t>(index) - skip >= g_entries.size())
    return 0;
  return g_entries[static_cast<std::size_t>(index) - skip].thread;
}
