/*
 * Filters records by level and fans them out to the current sinks. Writers take no lock: they load
 * one list pointer and walk that list, while SetSinks prepares lists under its mutex and then
 * swaps the pointer.
 */
#include "log/logger.h"

#include <algorithm>

CLoggerBase::~CLoggerBase() { sinks_.store(nullptr, std::memory_order_release); }

void CLoggerBase::Write(const CLogRecord& record) {
  if (GetLevel() < record.GetLevel()) return;
  WriteToSinks(record);
}

void CLoggerBase::WriteToSinks(const CLogRecord& record) const {
  const SinkList* sinks = sinks_.load(std::memory_order_acquire);
  if (sinks == nullptr) return;
  for (ILogSink* sink : *sinks) sink->Write(record);
}

void CLoggerBase::SetSinks(std::initializer_list<ILogSink*> sinks) {
  std::lock_guard<std::mutex> lock(setupMutex_);
  // Order counts in the comparison, so {a, b} and {b, a} are kept as two lists.
  auto same = std::find_if(lists_.begin(), lists_.end(),
                           [&](const auto& list) { return std::ranges::equal(*list, sinks); });
  if (same == lists_.end()) {
    lists_.push_back(std::make_unique<SinkList>(sinks));
    same = std::prev(lists_.end());
  }
  sinks_.store(same->get(), std::memory_order_release);
}

std::vector<ILogSink*> CLoggerBase::GetSinks() const {
  const SinkList* sinks = sinks_.load(std::memory_order_acquire);
  return sinks ? *sinks : std::vector<ILogSink*>{};
}
