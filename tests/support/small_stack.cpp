#include "support/small_stack.h"

#include <cstdint>
#include <exception>
#include <stdexcept>

#ifdef _WIN32
#include <process.h>
#include <windows.h>
#else
#include <pthread.h>
#endif

namespace {

struct Job {
  const std::function<void()>* body;
  std::exception_ptr failure;
  bool finished = false;
};

void Run(Job& job) {
  try {
    (*job.body)();
    job.finished = true;
  } catch (...) {
    job.failure = std::current_exception();
  }
}

#ifdef _WIN32
unsigned __stdcall ThreadMain(void* argument) {
  Run(*static_cast<Job*>(argument));
  return 0;
}
#else
void* ThreadMain(void* argument) {
  Run(*static_cast<Job*>(argument));
  return nullptr;
}
#endif

}  // namespace

void RunOnSmallStack(std::size_t stack_bytes, const std::function<void()>& body) {
  Job job{&body, nullptr};
#ifdef _WIN32
  // The size is the reservation, the whole stack the thread can ever have; without the
  // flag it would only be the first commit, with the executable's reservation above it.
  const std::uintptr_t handle =
      _beginthreadex(nullptr, static_cast<unsigned>(stack_bytes), &ThreadMain, &job,
                     STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (handle == 0) throw std::runtime_error("RunOnSmallStack: no thread");
  WaitForSingleObject(reinterpret_cast<HANDLE>(handle), INFINITE);
  CloseHandle(reinterpret_cast<HANDLE>(handle));
#else
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  const int sized = pthread_attr_setstacksize(&attributes, stack_bytes);
  pthread_t thread;
  const int created = sized == 0 ? pthread_create(&thread, &attributes, &ThreadMain, &job) : sized;
  pthread_attr_destroy(&attributes);
  if (created != 0) throw std::runtime_error("RunOnSmallStack: no thread");
  pthread_join(thread, nullptr);
#endif
  if (job.failure) std::rethrow_exception(job.failure);
  // Under wine a stack overflow ends the thread without a word, and a fault that is no
  // C++ exception leaves no exception to pass on: either way the body did not finish.
  if (!job.finished) throw std::runtime_error("RunOnSmallStack: the body did not finish (a stack overflow?)");
}
