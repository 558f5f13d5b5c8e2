#include "log/thread_log_context.h"

#include <cstring>

#include "platform/thread_local_access.h"
#include "text/utf8.h"

namespace {

constexpr std::size_t kMaxContextBytes = kThreadLogContextSize - 1;

// Zero-filled for every new thread; a plain array, so it can never fail to exist. Its
// text always ends in a NUL within the array; the bytes after that NUL are left over
// from longer texts and are never read as text. Every entry of the host switches it,
// the audio thread's included. Reached only through HeldContext.
thread_local char t_context[kThreadLogContextSize];

// The calling thread's context buffer (platform/thread_local_access.h says why this is
// the one place that names it).
PLATFORM_TLS_ACCESSOR char* HeldContext() { return t_context; }

// Where `text` first differs from the held text, or kSame when they are equal. Ends
// at the held text's NUL at the latest.
constexpr std::size_t kSame = kThreadLogContextSize;
std::size_t FirstDifference(const char* text, const char* held) {
  for (std::size_t i = 0;; ++i) {
    if (text[i] != held[i]) return i;
    if (text[i] == '\0') return kSame;
  }
}

// Writes `text` over the held one from `from` on (the bytes before it are equal), cut
// to 127 bytes without splitting a character.
void StoreFrom(const char* text, std::size_t from, char* held) {
  std::size_t i = from;
  for (; i < kMaxContextBytes && text[i] != '\0'; ++i) held[i] = text[i];
  if (i == kMaxContextBytes && text[i] != '\0') i = Utf8CutLength(text, kMaxContextBytes);
  held[i] = '\0';
}

// Makes `text` the held one, writing only from where they differ; 1 when it changed.
int Store(const char* text, char* held) {
  const std::size_t from = FirstDifference(text, held);
  if (from == kSame) return 0;
  StoreFrom(text, from, held);
  return 1;
}

}  // namespace

int SetThreadLogContext(const char* text) { return Store(text, HeldContext()); }

void GetThreadLogContext(char (&out)[kThreadLogContextSize]) {
  const char* const held = HeldContext();
  const std::size_t length = std::strlen(held);
  std::memcpy(out, held, length);
  std::memset(out + length, 0, kThreadLogContextSize - length);
}

const char* ThreadLogContextText() { return HeldContext(); }

ThreadLogContextScope::ThreadLogContextScope(const char* logHeader) : held_(HeldContext()) {
  // Only the text up to its NUL is compared and copied: the guard runs around every
  // chunk of the audio thread.
  const std::size_t from = FirstDifference(logHeader, held_);
  changed_ = from != kSame;
  if (!changed_) return;
  for (std::size_t i = 0; (saved_[i] = held_[i]) != '\0'; ++i) {
  }
  StoreFrom(logHeader, from, held_);
}

ThreadLogContextScope::~ThreadLogContextScope() {
  // A scope ends on the thread it began on, so the buffer it found is still this
  // thread's: no second trip through the accessor.
  if (changed_) Store(saved_, held_);
}
