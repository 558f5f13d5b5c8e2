#include "log/log_setup.h"

#include <atomic>
#include <mutex>
#include <type_traits>

#include "log/log_queue.h"
#include "log/logger.h"

namespace {

constexpr LogLevel kFreshLoadLevel = LL_INFO;

std::atomic<LogLevel> g_savedLevel{kFreshLoadLevel};

// The level the host set, while it is parked. The mutex only orders the level's
// changes against each other; it is never held while anything else is called, and
// nothing destroys it at exit (it has no destructor), so a thread that the exit killed
// while it held the mutex cannot hold up the exit.
static_assert(std::is_trivially_destructible_v<std::mutex>);
std::mutex g_levelMutex;
bool g_levelParked = false;
LogLevel g_parkedLevel = kFreshLoadLevel;

// With g_levelMutex held.
void ApplyLevel(LogLevel level) {
  g_savedLevel.store(level, std::memory_order_relaxed);
  if (CLogger* main = CLogger::Instance()) main->SetLevel(level);
  if (CAsyncLogger* async = CAsyncLogger::Instance()) async->SetLevel(level);
}

}  // namespace

LogLevel GetSavedLogLevel() noexcept { return g_savedLevel.load(std::memory_order_relaxed); }

void SetLogLevel(LogLevel level) {
  std::lock_guard<std::mutex> lock(g_levelMutex);
  g_levelParked = false;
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
  std::lock_guard<std::mutex> lock(g_levelMutex);
  g_parkedLevel = GetSavedLogLevel();
  g_levelParked = true;
  ApplyLevel(kFreshLoadLevel);
}

void ResumeHostLogging() {
  {
    std::lock_guard<std::mutex> lock(g_levelMutex);
    if (g_levelParked) ApplyLevel(g_parkedLevel);
    g_levelParked = false;
  }
  // After the level: a logger the function's return creates starts at that level.
  CHostLogSink::Instance().Resume(GetSavedLogLevel());
}

void DropParkedHostLogging() {
  CHostLogSink::Instance().DropParked();
  std::lock_guard<std::mutex> lock(g_levelMutex);
  g_levelParked = false;
}
