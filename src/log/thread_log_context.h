// The thread log context: a short per-thread text naming the instance the thread works
// for. The host log sink puts it in front of every message the thread logs.
#pragma once

#include <cstddef>

inline constexpr std::size_t kThreadLogContextSize = 128;  // bytes, NUL included

// [any-thread] Sets the calling thread's context to `text` (not null), cut to its first
// 127 bytes (fewer when the 128th byte continues a character: no character is split).
// Returns 1 when the text was changed, 0 when the thread held it already. A text of 128
// bytes or more never equals the cut text held, so it reports 1 each time. Compares
// and copies only up to the texts' NULs.
int SetThreadLogContext(const char* text);

// [any-thread] Copies the calling thread's context into `out`, NUL-filled after it.
void GetThreadLogContext(char (&out)[kThreadLogContextSize]);

// [any-thread] The calling thread's context text, valid for the thread's life. Owned by
// the thread; do not free.
const char* ThreadLogContextText();

// Sets the thread's context to an instance's log header for the life of the scope and
// restores the previous text on the way out (also when the work raises). Every entry
// point through which the host or the encoder library calls into an instance keeps one
// on its stack. Entering with the text already in place changes and restores nothing.
class ThreadLogContextScope {
 public:
  // [any-thread] `logHeader` is the instance's log header text (not null).
  explicit ThreadLogContextScope(const char* logHeader);
  ~ThreadLogContextScope();
  ThreadLogContextScope(const ThreadLogContextScope&) = delete;
  ThreadLogContextScope& operator=(const ThreadLogContextScope&) = delete;

 private:
  char* held_;  // the thread's context buffer
  bool changed_;
  char saved_[kThreadLogContextSize];  // the text up to its NUL; valid when changed_
};
