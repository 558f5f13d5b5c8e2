#include <pthread.h>
#include <unistd.h>

#include "platform/static_tls.h"
#include "platform/thread_id.h"

namespace platform {
namespace {

// gettid is a system call; records take the id often enough that each thread keeps
// its own. A child process starts with the forking thread's copy, so fork clears it.
// The audio thread's records take it too, hence the static model.
thread_local std::uint32_t t_threadId PLATFORM_STATIC_TLS = 0;

void ForgetThreadIdInChild() { t_threadId = 0; }

std::uint32_t ReadThreadId() {
  static const bool registered = pthread_atfork(nullptr, nullptr, &ForgetThreadIdInChild) == 0;
  (void)registered;
  return static_cast<std::uint32_t>(gettid());
}

}  // namespace

std::uint32_t CurrentThreadId() {
  if (t_threadId == 0) t_threadId = ReadThreadId();
  return t_threadId;
}

}  // namespace platform
