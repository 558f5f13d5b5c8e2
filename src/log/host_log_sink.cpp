#include "log/host_log_sink.h"

#include <cstring>
#include <string>
#include <utility>

#include "log/log_queue.h"
#include "log/logger.h"
#include "log/never_destroyed.h"
#include "log/thread_log_context.h"
#include "text/utf8.h"

namespace {
NeverDestroyed<CHostLogSink> g_hostLogSink;  // built when the library is loaded
}

CHostLogSink& CHostLogSink::Instance() { return g_hostLogSink.Get(); }

void CHostLogSink::Write(const CLogRecord& record) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (callback_ == nullptr) return;
  const LogLevel level = record.GetLevel();
  const std::string message = WideToMultiByte(record.GetMessage(), 65001);
  const char* context = ThreadLogContextText();
  const std::size_t contextLength = std::strlen(context);
  if (contextLength == 0 || message.compare(0, contextLength, context) == 0) {
    callback_(level, message.c_str());
    return;
  }
  std::string text;
  text.reserve(contextLength + message.size());
  text.append(context, contextLength).append(message);
  callback_(level, text.c_str());
}

void CHostLogSink::SetCallback(HostLogCallback callback, LogLevel level) {
  std::lock_guard<std::mutex> lock(mutex_);
  parked_ = nullptr;  // what the host hands in wins over what it handed in before
  if (callback == callback_) return;
  Install(callback, level);
}

void CHostLogSink::Park() {
  std::lock_guard<std::mutex> lock(mutex_);
  parked_ = std::exchange(callback_, nullptr);
}

void CHostLogSink::Resume(LogLevel level) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (const HostLogCallback parked = std::exchange(parked_, nullptr)) Install(parked, level);
}

void CHostLogSink::DropParked() {
  std::lock_guard<std::mutex> lock(mutex_);
  parked_ = nullptr;
}

void CHostLogSink::Install(HostLogCallback callback, LogLevel level) {
  callback_ = callback;
  if (callback == nullptr) return;
  CLogger::Create(level).SetSinks({this});
  if (!IsLogQueueReady()) StartAsyncLogger();
}
