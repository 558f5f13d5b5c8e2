/*
 * Rethrows the exception being handled to learn its type, then logs it through the chosen logger.
 */
#include "log/callback_failure.h"

#include <exception>

#include "log/log.h"

namespace {

template <typename Logger>
void LogCurrentException(const char* callback) {
  try {
    // With no exception being handled, this bare throw would call std::terminate.
    throw;
  } catch (const std::exception& e) {
    ::logdetail::EmitThrough<Logger>(LL_ERROR, __LINE__, callback,
                                     ": unexpected exception: ", e.what());
  } catch (...) {
    ::logdetail::EmitThrough<Logger>(LL_ERROR, __LINE__, callback,
                                     ": unexpected unknown exception");
  }
}

}  // namespace

void LogCallbackFailure(const char* callback, CallbackLog log) noexcept {
  // An exception thrown while logging would otherwise leave this noexcept function and end the
  // process.
  try {
    if (log == CallbackLog::kAsync)
      LogCurrentException<CAsyncLogger>(callback);
    else
      LogCurrentException<CLogger>(callback);
  } catch (...) {
  }
}
