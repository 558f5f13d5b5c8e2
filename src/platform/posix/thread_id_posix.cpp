#include <pthread.h>
#include <unistd.h>

#include "platform/thread_id.h"
#include "platform/thread_local_access.h"

namespace platform {
namespace {

// gettid is a system call; records take the id often enough that each thread keeps
// its own. A child process starts with the forking thread's copy, so fork clears it.
// The audio thread's records take it too. Reached only through HeldThreadId
// (platform/thread_local_access.h says why).
thread_local std::uint32_t t_threadId = 0;

PLATFORM_TLS_ACCESSOR std::uint32_t& HeldThreadId() { return t_threadId; }

void ForgetThreadIdInChild() { HeldThreadId() = 0; }

std::uint32_t ReadThreadId() {
  static const bool registered = pthread_atfork(nullptr, nullptr, &ForgetThreadIdInChild) == 0;
  (void)registered;
  return static_cast<std::uint32_t>(gettid());
}

}  // namespace

std::uint32_t CurrentThreadId() {
  std::uint32_t& held = HeldThreadId();
  if (held == 0) held = ReadThreadId();
  return held;
}

}  // namespace platform
