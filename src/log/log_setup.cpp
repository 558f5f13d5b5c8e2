#include "log/log_setup.h"

#include <atomic>
#include <mutex>

#include "log/log_queue.h"
#include "log/logger.h"

namespace {
std::atomic<LogLevel> g_savedLevel{LL_INFO};
}

LogLevel GetSavedLogLevel() noexcept { return g_savedLevel.load(std::memory_order_relaxed); }

void SetLogLevel(LogLevel level) {
  g_savedLevel.store(level, std::memory_order_relaxed);
  if (CLogger* main = CLogger::Instance()) main->SetLevel(level);
  if (CAsyncLogger* async = CAsyncLogger::Instance()) async->SetLevel(level);
}

void InstallHostLogCallback(HostLogCallback callback) {
  CHostLogSink::Instance().SetCallback(callback, GetSavedLogLevel());
}

void PrepareLoggersForInstance() {
  static std::once_flag created;
  if (CLogger::Instance() == nullptr) {
    std::call_once(
        created, [] { CLogger::Create(GetSavedLogLevel()).SetSinks({&CHostLogSink::Instance()}); });
  }
  if (!IsLogQueueReady()) StartAsyncLogger();
}
