// Costs of the log statement paths: a statement filtered out by level, an enqueue on
// the asynchronous logger from one and from four threads, and a flush of a full ring.
#include <benchmark/benchmark.h>

#include <mutex>

#include "log/log.h"
#include "log/log_queue.h"
#include "log/log_setup.h"
#include "log/thread_log_context.h"

namespace {

void DiscardHostLine(std::int32_t, const char* text) { benchmark::DoNotOptimize(text); }

// Both loggers at INFO, the host sink with a host function that does nothing.
void PrepareLoggers() {
  static std::once_flag once;
  std::call_once(once, [] {
    PrepareLoggersForInstance();
    SetLogLevel(LL_INFO);
    InstallHostLogCallback(&DiscardHostLine);
  });
}

void BM_LogStatementFilteredByLevel(benchmark::State& state) {
  PrepareLoggers();
  int value = 0;
  for (auto _ : state) {
    LOGM(LL_DEBUG, "filtered statement ", value);
    benchmark::DoNotOptimize(++value);
  }
}
BENCHMARK(BM_LogStatementFilteredByLevel);

// Each thread drains the ring (outside its timing) after 128 of its own records, until
// few records wait, so that the ring never fills (4 x 128 + 256 cells at most) and no
// enqueue is a cheap drop. A flush stops at a cell another thread is still filling,
// hence the loop. Pausing the timing costs about a microsecond, part of it counted, so
// the drains are kept rare. The records are logged under an instance's log context, as
// the audio thread's are.
void BM_AsyncLoggerEnqueue(benchmark::State& state) {
  PrepareLoggers();
  const ThreadLogContextScope context("[bench] ");
  const std::uint64_t droppedBefore = LogQueueDroppedCount();
  int value = 0;
  for (auto _ : state) {
    LOGA(LL_WARN, " Got invalid process input -> injecting silence ", value);
    if (++value % 128 == 0) {
      state.PauseTiming();
      do FlushLogQueue();
      while (LogQueuePendingCount() > 256);
      state.ResumeTiming();
    }
  }
  if (state.thread_index() == 0)
    state.counters["dropped"] = static_cast<double>(LogQueueDroppedCount() - droppedBefore);
}
BENCHMARK(BM_AsyncLoggerEnqueue)->Threads(1)->UseRealTime();
BENCHMARK(BM_AsyncLoggerEnqueue)->Threads(4)->UseRealTime();

void BM_FlushFullRing(benchmark::State& state) {
  PrepareLoggers();
  FlushLogQueue();
  for (auto _ : state) {
    state.PauseTiming();
    for (std::size_t i = 0; i < CLogQueue::kCapacity; ++i)
      LOGA(LL_WARN, " Got invalid process input -> injecting silence ", i);
    state.ResumeTiming();
    FlushLogQueue();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(CLogQueue::kCapacity));
}
BENCHMARK(BM_FlushFullRing)->Unit(benchmark::kMicrosecond);

}  // namespace
