// A thread of its own for one system call at a time that may wait for good: a write to
// a pipe, a terminal or a socket whose reader stopped reading, a read of a pipe that
// another reader emptied. The caller waits for the call here, and may give up waiting
// (once a stop came, say) while the call goes on by itself: no signal breaks off a call
// of the tools (the stop signals are kept away from every thread but the stop's own),
// and no system offers one wait for both a write and a stop. A call given up on holds
// no lock of the tools' or of the C library's, so the process ends around it.
#pragma once

#include <functional>
#include <memory>
#include <string>

class ErrandThread {
 public:
  // `name`: the thread's name for the system's tools (at most 15 bytes are kept on
  // Linux). The thread starts with the first errand; the stop signals never reach it.
  explicit ErrandThread(std::string name);
  // Never waits: an errand still running is left to itself, and the thread ends after it.
  ~ErrandThread();
  ErrandThread(const ErrandThread&) = delete;
  ErrandThread& operator=(const ErrandThread&) = delete;

  // [one thread at a time] Hands `errand` to the thread, which runs it at once. The one
  // before must have returned (Wait said so). The errand must own whatever it uses: it
  // may outlive the caller's wait, and this object. An exception that escapes it ends
  // the process with an error line (RunGuarded).
  void Start(std::function<void()> errand);

  // [the thread that started it] Waits until the errand returned: true. False when
  // `give_up` said to stop waiting first; the errand goes on by itself then, and no
  // other can be started. `give_up` is asked before the wait and then every 50 ms, on
  // the calling thread.
  bool Wait(const std::function<bool()>& give_up);

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
  std::string name_;
};
