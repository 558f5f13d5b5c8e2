#include "log/thread_log_context.h"

#include <cstring>

namespace {
// Zero-filled for every new thread; a plain array, so it can never fail to exist.
thread_local char t_context[kThreadLogContextSize];
}  // namespace

int SetThreadLogContext(const char* text) {
  if (std::strncmp(text, t_context, kThreadLogContextSize) == 0) return 0;
  // A longer text is cut; the rest of the buffer, last byte included, is NUL.
  std::size_t length = 0;
  while (length < kThreadLogContextSize - 1 && text[length] != '\0') ++length;
  std::memcpy(t_context, text, length);
  std::memset(t_context + length, 0, kThreadLogContextSize - length);
  return 1;
}

void GetThreadLogContext(char (&out)[kThreadLogContextSize]) {
  std::memcpy(out, t_context, kThreadLogContextSize);
}

const char* ThreadLogContextText() { return t_context; }

ThreadLogContextScope::ThreadLogContextScope(const char* logHeader) {
  GetThreadLogContext(saved_);
  changed_ = SetThreadLogContext(logHeader);
}

ThreadLogContextScope::~ThreadLogContextScope() {
  if (changed_ == 1) SetThreadLogContext(saved_);
}
