#include "log/host_log_sink.h"

#include <cstring>
#include <string>

#include "log/log_queue.h"
#include "log/logger.h"
#include "log/thread_log_context.h"
#include "text/utf8.h"

namespace {
CHostLogSink g_hostLogSink;  // built when the library is loaded
}

CHostLogSink& CHostLogSink::Instance() { return g_hostLogSink; }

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
  if (callback == callback_) return;
  callback_ = callback;
  if (callback == nullptr) return;
  CLogger::Create(level).SetSinks({this});
  if (!IsLogQueueReady()) StartAsyncLogger();
}
