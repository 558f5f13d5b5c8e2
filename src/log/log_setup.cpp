#include "log/log_setup.h"

#include <atomic>
#include <mutex>

#include "log/log_queue.h"
#include "log/logger.h"
#include "log/never_destroyed.h"

namespace {

constexpr LogLevel kFreshLoadLevel = LL_INFO;

std::atomic<LogLevel> g_savedLevel{kFreshLoadLevel};

// The level the host set, while it is parked. The mutex only orders the level's
// changes against each other and is never held while anything else is called. It is
// never destroyed (log/never_destroyed.h), so a thread that the exit killed while it
// held it cannot hold up the exit.
struct ParkedLevel {
  std::mutex mutex;
  bool parked = false;
  LogLevel level = kFreshLoadLevel;
};
NeverDestroyed<ParkedLevel> g_parked;

// With the parked level's mutex held.
void ApplyLevel(LogLevel level) {
  g_savedLevel.store(level, std::memory_order_relaxed);
  if (CLogger* main = CLogger::Instance()) main->SetLevel(level);
  if (CAsyncLogger* async = CAsyncLogger::Instance()) async->SetLevel(level);
}

}  // namespace

LogLevel GetSavedLogLevel() noexcept { return g_savedLevel.load(std::memory_order_relaxed); }

void SetLogLevel(LogLevel level) {
  ParkedLevel& parked = g_parked.Get();
  std::lock_guard<std::mutex> lock(parked.mutex);
  parked.parked = false;
  ApplyLevel(level);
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

void ParkHostLogging() {
  CHostLogSink::Instance().Park();
  ParkedLevel& parked = g_parked.Get();
  std::lock_guard<std::mutex> lock(parked.mutex);
  parked.level = GetSavedLogLevel();
  parked.parked = true;
  ApplyLevel(kFreshLoadLevel);
}

void ResumeHostLogging() {
  {
    ParkedLevel& parked = g_parked.Get();
    std::lock_guard<std::mutex> lock(parked.mutex);
    if (parked.parked) ApplyLevel(parked.level);
    parked.parked = false;
  }
  // After the level: a logger the function's return creates starts at that level.
  CHostLogSink::Instance().Resume(GetSavedLogLevel());
}

void DropParkedHostLogging() {
  CHostLogSink::Instance().DropParked();
  ParkedLevel& parked = g_parked.Get();
  std::lock_guard<std::mutex> lock(parked.mutex);
  parked.parked = false;
}
