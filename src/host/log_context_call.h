// Callables that run under an instance's log context.
//
// Every callable the plug-in hands to a host service runs on a host thread, where the
// log context would otherwise be empty or another instance's. InLogContext wraps one so
// that its log lines carry the instance's name: it sets the calling thread's context
// to the name (at most 127 characters) when it differs, calls the callable, and puts
// the previous text back, also when the callable throws. An empty callable throws
// std::bad_function_call, which the host service's C callback reports.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "log/thread_log_context.h"

// The instance name as the wrappers hold it: shared, so that a wrapper still reads a
// valid name when the object that handed it out is gone first.
using SharedName = std::shared_ptr<const std::string>;

// [any-thread] Returns a callable that runs `callable` under the log context `name`
// (not null). The result is safe to call from any thread as long as `callable` is.
template <typename R, typename... Args>
std::function<R(Args...)> InLogContext(SharedName name, std::function<R(Args...)> callable) {
  return [name = std::move(name), callable = std::move(callable)](Args... args) -> R {
    ThreadLogContextScope context(name->c_str());
    return callable(std::forward<Args>(args)...);
  };
}
