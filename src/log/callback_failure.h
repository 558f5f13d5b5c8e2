// Logging what a C callback caught: the callers (the host, the encoder library) cannot
// take an exception back, so every callback ends in a catch-all that reports here.
#pragma once

// Which logger the line goes through.
enum class CallbackLog {
  kMain,   // the main logger: host-service callbacks, whose threads may block
  kAsync,  // the lock-free ring: callbacks on threads that must not block
};

// [any-thread] Call only from inside a catch handler. Logs ERROR "<callback>: unexpected
// exception: <what>" for a std::exception, else "<callback>: unexpected unknown
// exception". A failure while logging is dropped: there is nobody left to tell.
void LogCallbackFailure(const char* callback, CallbackLog log) noexcept;

// [any-thread] Runs `body` and logs anything it throws as above; never throws.
template <typename Body>
void GuardCallback(const char* callback, CallbackLog log, Body&& body) noexcept {
  try {
    body();
  } catch (...) {
    LogCallbackFailure(callback, log);
  }
}
