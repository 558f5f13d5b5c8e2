#include "log/log_setup.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>

#include "log/log_queue.h"
#include "log/logger.h"
#include "platform/module_stay.h"
#include "platform/never_destroyed.h"

namespace {

constexpr LogLevel kFreshLoadLevel = LL_INFO;

// The level in force and the number of changes made to it, in one word: a resume puts
// the parked level back only when no change came after the park, in one compare, so a
// level the host sets at the same moment is never overwritten by an older one.
using LevelWord = std::uint64_t;
constexpr LevelWord Pack(std::uint32_t change, LogLevel level) {
  return (static_cast<LevelWord>(change) << 32) | static_cast<std::uint32_t>(level);
}
constexpr std::uint32_t ChangeOf(LevelWord word) { return static_cast<std::uint32_t>(word >> 32); }
constexpr LogLevel LevelOf(LevelWord word) {
  return static_cast<LogLevel>(static_cast<std::uint32_t>(word));
}

std::atomic<LevelWord> g_level{Pack(0, kFreshLoadLevel)};

// Sets the level, counting the change; returns the word it replaced.
LevelWord ChangeLevel(LogLevel level) noexcept {
  LevelWord word = g_level.load();
  while (!g_level.compare_exchange_weak(word, Pack(ChangeOf(word) + 1, level))) {
  }
  return word;
}

// Gives both loggers the level in force. Callers may race: each sets the loggers from
// the word it read and reads the word again afterwards, so whichever change came last,
// its level is what the loggers keep (all of it sequentially consistent).
void PublishLevel() noexcept {
  for (;;) {
    const LevelWord word = g_level.load();
    if (CLogger* main = CLogger::Instance()) main->SetLevel(LevelOf(word));
    if (CAsyncLogger* async = CAsyncLogger::Instance()) async->SetLevel(LevelOf(word));
    if (g_level.load() == word) return;
  }
}

// What the last StaticExit set aside: the host's function with its module and whether
// the loader watches that module, and the level with the change that replaced it by a
// fresh load's. Only parking and resuming touch it, one at a time; SetLogLevel drops the
// level through the change count.
struct Parked {
  bool parked = false;
  HostLogFunction function;
  bool watched = false;
  std::uint32_t level_change = 0;
  LogLevel level = kFreshLoadLevel;
};
NeverDestroyed<Parked> g_parked;

// Whether a function that lies in a module the process may unload is parked under the
// loader's watch. Only the resume of a StaticInit that raises the use count from 0
// clears it, so it also says that the count is 0. Read without the library's lock,
// before it is taken.
std::atomic<bool> g_moduleFunctionParked{false};

const void* AddressOf(HostLogCallback callback) { return reinterpret_cast<const void*>(callback); }

bool InModule(const HostLogFunction& function) {
  return function.callback != nullptr && function.module.InModule();
}

// A function of the program stays as long as the process does: nothing to watch.
bool InUnloadableModule(const HostLogFunction& function) {
  return InModule(function) && !function.module.program;
}

// Whether what was parked may come back: the function lies in the program, or the
// loader shows that its module stayed loaded since the park (a module unloaded and
// loaded again, even the same file at the same base, has lost whatever its host set up
// in it), or, for what no module holds, nothing says that the library was loaded again.
bool ParkedComesBack(const Parked& parked, bool descriptor_requested) {
  if (InUnloadableModule(parked.function))
    return parked.watched && platform::ModuleStayed(AddressOf(parked.function.callback));
  return InModule(parked.function) || !descriptor_requested;
}

}  // namespace

LogLevel GetSavedLogLevel() noexcept { return LevelOf(g_level.load(std::memory_order_relaxed)); }

void SetLogLevel(LogLevel level) noexcept {
  ChangeLevel(level);
  PublishLevel();
}

void InstallHostLogCallback(HostLogCallback callback) {
  CHostLogSink::Instance().SetCallback(callback, GetSavedLogLevel());
  PublishLevel();  // a level set while the logger was being created
}

void PrepareLoggersForInstance() {
  static std::once_flag created;
  if (CLogger::Instance() == nullptr) {
    std::call_once(
        created, [] { CLogger::Create(GetSavedLogLevel()).SetSinks({&CHostLogSink::Instance()}); });
  }
  if (!IsLogQueueReady()) StartAsyncLogger();
  PublishLevel();
}

void ParkHostLogging() {
  Parked& parked = g_parked.Get();
  parked.function = CHostLogSink::Instance().Park();
  // Before StaticExit returns: the host may unload the module from then on.
  parked.watched =
      InUnloadableModule(parked.function) &&
      platform::WatchModuleStay(AddressOf(parked.function.callback), parked.function.module);
  g_moduleFunctionParked.store(parked.watched, std::memory_order_release);
  const LevelWord before = ChangeLevel(kFreshLoadLevel);
  parked.level_change = ChangeOf(before) + 1;
  parked.level = LevelOf(before);
  parked.parked = true;
  PublishLevel();
}

void WaitForUnloadsBeforeResume() {
  if (g_moduleFunctionParked.load(std::memory_order_acquire)) platform::WaitForLoadsAndUnloads();
}

void ResumeHostLogging(bool descriptor_requested) {
  Parked& parked = g_parked.Get();
  if (!parked.parked) return;
  parked.parked = false;
  g_moduleFunctionParked.store(false, std::memory_order_release);
  CHostLogSink& sink = CHostLogSink::Instance();
  const bool comes_back = ParkedComesBack(parked, descriptor_requested);
  const HostLogFunction function = std::move(parked.function);
  parked.function = {};
  if (!comes_back) {
    sink.DropParked();
    return;  // the fresh load's level stays
  }
  // The level first, so that a logger the function's return creates starts with it. A
  // level the host set since the park (a later change) stays.
  LevelWord expected = Pack(parked.level_change, kFreshLoadLevel);
  g_level.compare_exchange_strong(expected, Pack(parked.level_change + 1, parked.level));
  sink.Resume(function.callback, GetSavedLogLevel());
  PublishLevel();
}
