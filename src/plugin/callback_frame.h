// The frame around every callback the host calls: nothing the plug-in throws may cross
// the C boundary, a missing handle is reported instead of dereferenced, and lines that
// an instance writes carry the instance's log header.
//
//   return InstanceFrame<CLogger>("GetEstimatedDelay", instance, 0, kNullMessage,
//                                 [&](PluginInstance& self) { return ...; });
//
// Order inside a frame: catch-all region, handle test, log-context guard, body. The
// guard is a local of the try block, so it has restored the caller's context before a
// handler writes the exception line: that line carries the caller's context, not the
// instance's. The lines themselves are written inside a second catch-all, so a failure
// while writing one does not escape either.
#pragma once

#include <exception>
#include <type_traits>
#include <utility>

#include "log/callback_failure.h"
#include "log/log.h"
#include "log/thread_log_context.h"
#include "plugin/plugin_instance.h"

// Saves the calling thread's log context, switches it to an instance's log header and
// restores it on every way out, writing nothing when the header was already in place.
using LogContextGuard = ThreadLogContextScope;

namespace frame_detail {

// [any-thread] The exception line of the exception being handled, through `Logger`
// (the asynchronous logger for the audio thread's callbacks). Never throws.
template <typename Logger>
void LogCurrentException(const char* name) noexcept {
  LogCallbackFailure(name, std::is_same_v<Logger, CAsyncLogger> ? CallbackLog::kAsync
                                                                : CallbackLog::kMain);
}

// [any-thread] "plugqrnl_<name><suffix>" at ERROR through `Logger`. Never throws. The
// asynchronous logger's line is built in fixed storage: the audio thread's null
// instance allocates nothing either.
template <typename Logger>
void LogNullHandle(const char* name, const char* suffix) noexcept {
  try {
    ::logdetail::EmitThrough<Logger>(LL_ERROR, __LINE__, "plugqrnl_", name, suffix);
  } catch (...) {
  }
}

}  // namespace frame_detail

// What a callback does with a null handle: write its null message, or return its
// neutral result without a line (the callbacks whose null case is not reported).
enum NullHandle { kNullMessage, kNullSilent };

// Callbacks without a result run their body through the frames as one that returns
// this and discard it.
struct NoResult {};

// [any-thread] The catch-all region alone, for callbacks without an instance: runs
// `body` and returns its result, or `neutral` after the exception line.
template <typename Logger = CLogger, typename Result, typename Body>
Result CatchFrame(const char* name, Result neutral, Body&& body) noexcept {
  try {
    return std::forward<Body>(body)();
  } catch (...) {
    frame_detail::LogCurrentException<Logger>(name);
  }
  return neutral;
}

// [any-thread] The whole frame of a callback on an instance (a client's callbacks pass
// the client's instance): catch-all, handle test (a null `handle` returns `neutral`,
// after "plugqrnl_<name><null_suffix>" when `null` says so), the guard on the
// instance's header, then `body(instance)`.
template <typename Logger = CLogger, typename Result, typename Handle, typename Body>
Result InstanceFrame(const char* name, Handle* handle, Result neutral, NullHandle null,
                     Body&& body, const char* null_suffix = " without valid instance") noexcept {
  try {
    if (handle == nullptr) {
      if (null == kNullMessage) frame_detail::LogNullHandle<Logger>(name, null_suffix);
      return neutral;
    }
    PluginInstance& instance = InstanceOf(*handle);
    LogContextGuard guard(instance.LogHeader());
    return std::forward<Body>(body)(*handle);
  } catch (...) {
    frame_detail::LogCurrentException<Logger>(name);
  }
  return neutral;
}

// [any-thread] The guard alone, for the callbacks that only switch the context (the
// release callbacks and the hooks); a null instance leaves the context alone.
template <typename Body>
decltype(auto) ContextOnly(PluginInstance* instance, Body&& body) {
  if (instance == nullptr) return std::forward<Body>(body)();
  LogContextGuard guard(instance->LogHeader());
  return std::forward<Body>(body)();
}
