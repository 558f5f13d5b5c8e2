// The asynchronous log ring: a bounded lock-free ring of 1024 cells between
// CAsyncLogger and the main logger. Producers never block, lock or allocate: each
// cell holds its record's texts in fixed storage (the message up to CLogText::kMaxBytes
// bytes of UTF-8, the function name up to CLogNameText::kMaxBytes, both cut at a
// character boundary), and a full ring drops the new record. FlushLogQueue drains it
// into the main logger on an ordinary thread (a host timer, the stop of updates, the
// deletion of an instance). Each record keeps the log context of the thread that
// logged it, and the flush writes it under that context, so that a line reaches the
// host under its own instance's header whichever thread drains the ring, and a line
// logged without a context reaches it with no header.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "log/log_record.h"
#include "log/log_text.h"
#include "log/thread_log_context.h"

// A copy of one record as it waits in the ring. The object address is not carried.
// Copying copies only the bytes in use and never allocates.
struct CLogQueueEntry {
  LogTime time;
  LogLevel level = 0;
  std::uint32_t threadId = 0;
  long long line = 0;
  const char* signature = nullptr;  // static text of the logged record, not owned
  CLogNameText functionName;
  CLogText message;
  CLogContextText context;  // the logging thread's log context; empty: none
};
static_assert(CLogContextText::kMaxBytes == kThreadLogContextSize - 1);

// A multi-producer, multi-consumer bounded ring. Each cell carries a sequence number
// that says whose turn it is; producers and consumers meet only through the positions'
// compare-and-swap and those numbers.
class CLogQueue {
 public:
  static constexpr std::size_t kCapacity = 1024;

  // [control-thread] All cells empty, positions 0.
  CLogQueue();
  CLogQueue(const CLogQueue&) = delete;
  CLogQueue& operator=(const CLogQueue&) = delete;

  // [any-thread] Claims the next cell, has `fill` write the record straight into its
  // entry (which holds the cell's last record) and hands the cell to the consumers;
  // never blocks or allocates. Returns false and counts a drop when the ring is full,
  // without calling `fill`. Consumers wait for the cell until `fill` returns, so it
  // only copies: it must not throw, block or take long.
  template <typename Fill>
  bool TryPushWith(Fill&& fill) noexcept {
    std::uint64_t pos;
    Cell* cell = Claim(pos);
    if (cell == nullptr) return false;
    fill(cell->entry);
    cell->sequence.store(pos + 1, std::memory_order_release);
    return true;
  }
  // [any-thread] Copies the entry into the ring, as TryPushWith.
  bool TryPush(const CLogQueueEntry& entry) noexcept {
    return TryPushWith([&entry](CLogQueueEntry& cell) { cell = entry; });
  }

  // [any-thread] Copies the oldest ready entry into `out` and frees its cell. Returns
  // false when no record is ready at the head (the ring is empty, or its producer has
  // not finished).
  bool TryPop(CLogQueueEntry& out) noexcept;

  // [any-thread]
  std::uint64_t Dropped() const noexcept { return dropped_.load(std::memory_order_relaxed); }
  std::uint64_t EnqueuePosition() const noexcept {
    return enqueuePos_.load(std::memory_order_relaxed);
  }
  std::uint64_t DequeuePosition() const noexcept {
    return dequeuePos_.load(std::memory_order_relaxed);
  }

 private:
  static constexpr std::uint64_t kMask = kCapacity - 1;
  struct alignas(64) Cell {
    std::atomic<std::uint64_t> sequence;
    CLogQueueEntry entry;
  };

  // The cell of the next position, claimed for the caller (its position in `pos`), or
  // null after counting a drop when the ring is full.
  Cell* Claim(std::uint64_t& pos) noexcept;

  std::unique_ptr<Cell[]> cells_;
  alignas(64) std::atomic<std::uint64_t> enqueuePos_{0};
  alignas(64) std::atomic<std::uint64_t> dequeuePos_{0};
  alignas(64) std::atomic<std::uint64_t> dropped_{0};
};

// A record view over one entry taken out of the ring. The message is read back in its
// wide form, converted on the flushing thread.
class CQueuedLogRecord final : public CLogRecord {
 public:
  // [any-thread] `entry` must outlive the record.
  explicit CQueuedLogRecord(const CLogQueueEntry& entry);

  const LogTime* GetTime() const override;
  LogLevel GetLevel() const override;
  std::uint32_t GetThreadId() const override;
  long long GetLine() const override;
  const wchar_t* GetMessage() const override;
  const char* GetFunctionName() const override;
  const char* GetFunctionSignature() const override;

 private:
  const CLogQueueEntry* entry_;
};

// The asynchronous logger's only sink: copies each record into the process ring.
class CLogQueueSink final : public ILogSink {
 public:
  // [any-thread] Never blocks; drops the record when the ring is full or not built.
  // Allocates nothing for a CAsyncLogRecord. The record takes the calling thread's log
  // context along.
  void Write(const CLogRecord& record) override;
};

// [any-thread] Builds the process ring (once) and creates the asynchronous logger with
// the main logger's level (0 without one), its only sink the queue sink. Later calls
// change nothing.
void StartAsyncLogger();

// [any-thread] Whether the process ring has been built.
bool IsLogQueueReady() noexcept;

// [any-thread] Writes every ready record of the ring to the main logger (which applies
// its own level test), oldest first, and returns when no record is ready. Each record
// is written under the log context it was logged under (a record logged without one
// with no header); the flushing thread's context is the same afterwards.
// Several threads may flush at once; each record is delivered once. Without a ring or
// a main logger it does nothing. A sink's exception ends the flush (that record is
// lost).
void FlushLogQueue();

// [any-thread] The callable handed to the host timer that drains the ring.
void LogFlushTimerCallback();

// [any-thread] Records dropped by the process ring because it was full.
std::uint64_t LogQueueDroppedCount() noexcept;

// [any-thread] About how many records wait in the process ring (claimed positions not
// yet taken; exact only while nobody logs or flushes).
std::uint64_t LogQueuePendingCount() noexcept;

// [any-thread] How many records producers have claimed cells for, and how many flushes
// have taken out, since the process ring was built (0 without a ring). A record claimed
// but not yet filled holds up every record behind it, so whoever needs all records
// logged so far delivered flushes until the taken count reaches the claimed one.
std::uint64_t LogQueueClaimedCount() noexcept;
std::uint64_t LogQueueTakenCount() noexcept;
