// The two process-wide loggers: CLogger, the main logger (may block), and CAsyncLogger,
// for code that must never block (the audio thread, the encoder library's callbacks).
//
// A logger admits a record when the record's level is at most the logger's level, then
// hands it to each of its sinks in order. Neither logger exists until the set-up
// operations of log/log_setup.h create it; until then every statement is skipped.
#pragma once

#include <atomic>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <vector>

#include "log/log_level.h"
#include "log/log_record.h"
#include "platform/never_destroyed.h"

// Level filter and sink list shared by both loggers.
class CLoggerBase : public ILogSink {
 public:
  explicit CLoggerBase(LogLevel level) : level_(level) {}
  ~CLoggerBase() override;
  CLoggerBase(const CLoggerBase&) = delete;
  CLoggerBase& operator=(const CLoggerBase&) = delete;

  // [any-thread] Level test, then every sink in order. Sinks' exceptions pass through.
  void Write(const CLogRecord& record) override;
  // [any-thread] Every sink in order, without a level test.
  void WriteToSinks(const CLogRecord& record) const;

  // [any-thread]
  LogLevel GetLevel() const noexcept { return level_.load(std::memory_order_relaxed); }
  // [control-thread] Sequentially consistent, so that the set-up can tell whether a
  // racing change of the level came after it (log/log_setup.cpp); statements read the
  // level relaxed.
  void SetLevel(LogLevel level) noexcept { level_.store(level); }

  // [control-thread] Replaces the sink list. Writers running at the same moment see the
  // old or the new list whole: every list is immutable once published and stays alive
  // as long as the logger. Equal lists are shared, so repeated set-ups cost nothing.
  // The logger does not own the sinks.
  void SetSinks(std::initializer_list<ILogSink*> sinks);
  // [any-thread] A copy of the current list (for tests and diagnostics).
  std::vector<ILogSink*> GetSinks() const;

 private:
  using SinkList = std::vector<ILogSink*>;
  std::atomic<LogLevel> level_;
  std::atomic<const SinkList*> sinks_{nullptr};
  std::mutex setupMutex_;                         // serialises SetSinks
  std::vector<std::unique_ptr<SinkList>> lists_;  // every list ever published
};

// The one-time creation, the instance pointer and the cheap statement test of one of
// the two process-wide loggers. A logger is never destroyed (platform/never_destroyed.h
// says why); at process exit only its instance pointer is cleared, so that statements
// made after that are skipped.
template <typename Self>
class CProcessLogger : public CLoggerBase {
 public:
  // [any-thread] The logger, or null before its creation and once the process exits.
  static Self* Instance() noexcept { return instance_.load(std::memory_order_acquire); }

  // [any-thread] Whether a statement at `level` builds a record at all.
  static bool Enabled(LogLevel level) noexcept {
    const Self* logger = Instance();
    return logger != nullptr && level <= logger->GetLevel();
  }

  // [any-thread] The second half of a statement: every sink of the logger, without a
  // second level test.
  static void Dispatch(const CLogRecord& record) {
    if (const Self* logger = Instance()) logger->WriteToSinks(record);
  }

  // [any-thread] Creates the logger once per process with `level` and an empty sink
  // list; later calls return it unchanged. Safe against concurrent first use.
  static Self& Create(LogLevel level) {
    static Self* const created = [level] {
      static NeverDestroyed<Self> logger(level);
      static const ForgetAtExit forget;
      instance_.store(&logger.Get(), std::memory_order_release);
      return &logger.Get();
    }();
    return *created;
  }

 protected:
  explicit CProcessLogger(LogLevel level) : CLoggerBase(level) {}

 private:
  // Its exit-time destructor only stores null: it takes no lock and frees nothing.
  struct ForgetAtExit {
    ~ForgetAtExit() { instance_.store(nullptr, std::memory_order_release); }
  };

  static inline std::atomic<Self*> instance_{nullptr};
};

// The main logger; its only sink is the host log sink.
class CLogger final : public CProcessLogger<CLogger> {
  friend class NeverDestroyed<CLogger>;
  explicit CLogger(LogLevel level) : CProcessLogger(level) {}
};

// The logger for code that must not block; its only sink copies records into the log
// ring, which FlushLogQueue drains into the main logger.
class CAsyncLogger final : public CProcessLogger<CAsyncLogger> {
  friend class NeverDestroyed<CAsyncLogger>;
  explicit CAsyncLogger(LogLevel level) : CProcessLogger(level) {}
};
