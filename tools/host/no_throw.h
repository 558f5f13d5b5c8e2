// Where an exception of the tools' own code has nowhere to go.
//  - A thread of the tools has no caller to hand it to: RunGuarded turns it into the
//    error line "<tool>: error: <what>" and ends the process with exit 1 at once,
//    rather than through terminate.
//  - A function the plug-in calls through its C boundary must not throw into it:
//    CallOrFail answers with the function's failure value instead.
#pragma once

#include <exception>

// [any-thread] Defined in host_log.cpp.
[[noreturn]] void EndOnException(const char* what) noexcept;

template <typename Body>
void RunGuarded(Body&& body) noexcept {
  try {
    body();
  } catch (const std::exception& e) {
    EndOnException(e.what());
  } catch (...) {
    EndOnException("an unknown exception");
  }
}

template <typename Result, typename Body>
Result CallOrFail(Result failure, Body&& body) noexcept {
  try {
    return body();
  } catch (...) {
    return failure;
  }
}
