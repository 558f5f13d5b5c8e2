#include "log/host_log_sink.h"

#include <cstring>
#include <string>
#include <utility>

#include "log/log_queue.h"
#include "log/logger.h"
#include "log/thread_log_context.h"
#include "platform/module_stay.h"
#include "platform/never_destroyed.h"
#include "platform/process_end.h"
#include "platform/scoped_flag.h"
#include "text/utf8.h"

namespace {

NeverDestroyed<CHostLogSink> g_hostLogSink;  // built when the library is loaded

}  // namespace

CHostLogSink& CHostLogSink::Instance() { return g_hostLogSink.Get(); }

void CHostLogSink::Write(const CLogRecord& record) {
  if (platform::ProcessEnding()) return;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // Only this thread can find `delivering_` set while it holds the lock.
  if (delivering_ || installed_.callback == nullptr) return;
  const LogLevel level = record.GetLevel();
  const std::string message = WideToMultiByte(record.GetMessage(), 65001);
  const char* context = ThreadLogContextText();
  const std::size_t contextLength = std::strlen(context);
  const HostLogCallback callback = installed_.callback;
  const ScopedFlag delivery(delivering_);  // the host's function runs on this thread
  if (contextLength == 0 || message.compare(0, contextLength, context) == 0) {
    callback(level, message.c_str());
    return;
  }
  std::string text;
  text.reserve(contextLength + message.size());
  text.append(context, contextLength).append(message);
  callback(level, text.c_str());
}

void CHostLogSink::SetCallback(HostLogCallback callback, LogLevel level) {
  // Asked before the lock: a thread that connects does not hold the sink while it waits
  // for the loader's lock, which a thread inside a load or unload may hold while it logs.
  HostLogFunction function{callback, {}};
  if (callback != nullptr)
    function.module = platform::ModuleOfAddress(reinterpret_cast<const void*>(callback));
  // So that parking it later asks the loader nothing that waits (platform/module_stay.h).
  // The program is never unloaded: a function of it is never watched.
  if (function.module.InModule() && !function.module.program) platform::PrepareModuleStayWatch();
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  parked_ = {};  // what the host hands in wins over what it handed in before
  if (callback == installed_.callback) {
    installed_.module = std::move(function.module);
    return;
  }
  Install(std::move(function), level);
}

HostLogFunction CHostLogSink::Park() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  parked_ = std::exchange(installed_, {});
  return parked_;
}

void CHostLogSink::Resume(HostLogCallback parked, LogLevel level) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (parked == nullptr || parked_.callback != parked) return;
  Install(std::exchange(parked_, {}), level);
}

void CHostLogSink::DropParked() {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  parked_ = {};
}

void CHostLogSink::Install(HostLogFunction function, LogLevel level) {
  installed_ = std::move(function);
  if (installed_.callback == nullptr) return;
  CLogger::Create(level).SetSinks({this});
  if (!IsLogQueueReady()) StartAsyncLogger();
}
