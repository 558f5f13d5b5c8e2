// A process-wide object that is built once and never destroyed.
//
// No process-wide object of the plug-in may be destroyed at process exit: other threads
// reach the loggers, the log ring, the host log sink, the library's lock and the names
// found at load without notice. On Linux, exit() runs static destructors while other
// threads still run and may be using the object; on Windows, ExitProcess first kills
// the other threads, perhaps while one holds the object's lock or the heap's, and then
// runs them: a destructor that locks, waits or frees may never return, and with the
// Windows thread library even a mutex's own destructor frees. The library stays loaded
// until the process ends, so nothing is lost per load, and the system takes the memory
// back with the process.
#pragma once

#include <new>
#include <utility>

template <typename T>
class NeverDestroyed {
 public:
  // [any-thread] Builds the object in place; a static of this type registers nothing
  // to run at exit.
  template <typename... Args>
  explicit NeverDestroyed(Args&&... args) {
    ::new (static_cast<void*>(storage_)) T(std::forward<Args>(args)...);
  }
  NeverDestroyed(const NeverDestroyed&) = delete;
  NeverDestroyed& operator=(const NeverDestroyed&) = delete;

  // [any-thread] The object; it stays valid until the process ends.
  T& Get() noexcept { return *std::launder(reinterpret_cast<T*>(storage_)); }
  const T& Get() const noexcept { return *std::launder(reinterpret_cast<const T*>(storage_)); }

 private:
  alignas(T) unsigned char storage_[sizeof(T)];
};
