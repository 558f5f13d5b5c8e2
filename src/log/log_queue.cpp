#include "log/log_queue.h"

#include <mutex>

#include "log/logger.h"
#include "platform/never_destroyed.h"
#include "text/utf8.h"

CLogQueue::CLogQueue() : cells_(new Cell[kCapacity]) {
  for (std::uint64_t i = 0; i < kCapacity; ++i)
    cells_[i].sequence.store(i, std::memory_order_relaxed);
}

CLogQueue::Cell* CLogQueue::Claim(std::uint64_t& pos) noexcept {
  pos = enqueuePos_.load(std::memory_order_relaxed);
  for (;;) {
    Cell* cell = &cells_[pos & kMask];
    const std::uint64_t seq = cell->sequence.load(std::memory_order_acquire);
    const auto diff = static_cast<std::int64_t>(seq - pos);
    if (diff == 0) {
      if (enqueuePos_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) return cell;
    } else if (diff < 0) {
      dropped_.fetch_add(1, std::memory_order_relaxed);
      return nullptr;
    } else {
      pos = enqueuePos_.load(std::memory_order_relaxed);
    }
  }
}

bool CLogQueue::TryPop(CLogQueueEntry& out) noexcept {
  std::uint64_t pos = dequeuePos_.load(std::memory_order_relaxed);
  Cell* cell;
  for (;;) {
    cell = &cells_[pos & kMask];
    const std::uint64_t seq = cell->sequence.load(std::memory_order_acquire);
    const auto diff = static_cast<std::int64_t>(seq - (pos + 1));
    if (diff == 0) {
      if (dequeuePos_.compare_exchange_weak(pos, pos + 1, std::memory_order_relaxed)) break;
    } else if (diff < 0) {
      return false;
    } else {
      pos = dequeuePos_.load(std::memory_order_relaxed);
    }
  }
  out = cell->entry;
  cell->sequence.store(pos + kCapacity, std::memory_order_release);
  return true;
}

CQueuedLogRecord::CQueuedLogRecord(const CLogQueueEntry& entry)
    : CLogRecord(NoCapture{}, entry.level), entry_(&entry) {}

const LogTime* CQueuedLogRecord::GetTime() const { return &entry_->time; }
LogLevel CQueuedLogRecord::GetLevel() const { return entry_->level; }
std::uint32_t CQueuedLogRecord::GetThreadId() const { return entry_->threadId; }
long long CQueuedLogRecord::GetLine() const { return entry_->line; }
const wchar_t* CQueuedLogRecord::GetMessage() const {
  messageCache = Utf8ToWide(entry_->message.View());
  return messageCache.c_str();
}
const char* CQueuedLogRecord::GetFunctionName() const { return entry_->functionName.CStr(); }
const char* CQueuedLogRecord::GetFunctionSignature() const {
  return entry_->signature ? entry_->signature : "";
}

namespace {

std::atomic<CLogQueue*> g_ring{nullptr};

// The process ring is never destroyed (platform/never_destroyed.h says why); at process exit
// it only stops being found. Its exit-time destructor takes no lock and frees nothing.
struct ForgetRingAtExit {
  ~ForgetRingAtExit() { g_ring.store(nullptr, std::memory_order_release); }
};

CLogQueue* ReadyRing() noexcept { return g_ring.load(std::memory_order_acquire); }

}  // namespace

void CLogQueueSink::Write(const CLogRecord& record) {
  CLogQueue* ring = ReadyRing();
  if (ring == nullptr) return;
  // Everything that may raise (a record other than CAsyncLogRecord converts its texts)
  // happens before a cell is claimed: a claimed cell must be handed on. Then the record
  // goes straight into the cell, each text copied up to its end and no further.
  const LogTime time = *record.GetTime();
  const LogLevel level = record.GetLevel();
  const std::uint32_t threadId = record.GetThreadId();
  const long long line = record.GetLine();
  const char* signature = record.GetFunctionSignature();
  const char* functionName = record.GetFunctionName();
  CLogText converted;
  const CLogText* message = record.FixedMessage();
  if (message == nullptr) {
    record.CopyMessage(converted);
    message = &converted;
  }
  const char* context = ThreadLogContextText();
  ring->TryPushWith([&](CLogQueueEntry& entry) {
    entry.time = time;
    entry.level = level;
    entry.threadId = threadId;
    entry.line = line;
    entry.signature = signature;
    entry.functionName.Assign(functionName);
    entry.message = *message;
    entry.context.Assign(context);
  });
}

void StartAsyncLogger() {
  static const bool started = [] {
    // The ring is built before the logger that feeds it, so that at exit the logger
    // is forgotten first and statements stop before the ring is.
    static NeverDestroyed<CLogQueue> ring;
    static NeverDestroyed<CLogQueueSink> queueSink;
    static const ForgetRingAtExit forget;
    g_ring.store(&ring.Get(), std::memory_order_release);
    const CLogger* main = CLogger::Instance();
    CAsyncLogger::Create(main ? main->GetLevel() : 0).SetSinks({&queueSink.Get()});
    return true;
  }();
  (void)started;
}

bool IsLogQueueReady() noexcept { return ReadyRing() != nullptr; }

void FlushLogQueue() {
  CLogQueue* ring = ReadyRing();
  CLogger* logger = CLogger::Instance();
  if (ring == nullptr || logger == nullptr) return;
  CLogQueueEntry entry;
  while (ring->TryPop(entry)) {
    const CQueuedLogRecord record(entry);
    // Every record is written under its own context, an empty one included: a line
    // logged for no instance belongs to none, whichever instance's thread drains it.
    // Restored after each record, also when a sink raises.
    const ThreadLogContextScope context(entry.context.CStr());
    logger->Write(record);
  }
}

void LogFlushTimerCallback() { FlushLogQueue(); }

std::uint64_t LogQueueDroppedCount() noexcept {
  const CLogQueue* ring = ReadyRing();
  return ring ? ring->Dropped() : 0;
}

std::uint64_t LogQueueClaimedCount() noexcept {
  const CLogQueue* ring = ReadyRing();
  return ring ? ring->EnqueuePosition() : 0;
}

std::uint64_t LogQueueTakenCount() noexcept {
  const CLogQueue* ring = ReadyRing();
  return ring ? ring->DequeuePosition() : 0;
}

std::uint64_t LogQueuePendingCount() noexcept {
  const std::uint64_t taken = LogQueueTakenCount();
  const std::uint64_t claimed = LogQueueClaimedCount();
  return claimed > taken ? claimed - taken : 0;
}
