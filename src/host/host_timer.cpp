/*
 * Passes timer calls to the host and leads its ticks back to the callable given to the base class.
 * The constructor registers the adapter as the context of timer_cb.
 */
#include "host/host_timer.h"

#include <utility>

#include "log/callback_failure.h"
#include "log/log.h"

CHostTimer::CHostTimer(const HostServicesTable* table, void* handle, bool flag,
                       std::function<void()> callable)
    : CTimer(std::move(callable)), table_(table) {
  timer_ = table_->timer_create(handle, flag ? 1 : 0, timer_cb, this);
  if (!timer_) LOGM(LL_ERROR, "Creating a host timer failed");
}

CHostTimer::~CHostTimer() {
  // The callable was handed to the base class, whose destructor runs after this body, so it
  // outlives the host timer.
  if (timer_) table_->timer_delete(timer_);
}

void CHostTimer::Start(int period) {
  if (timer_) table_->timer_start(timer_, period);
}

bool CHostTimer::Query(int what, void* data) {
  return timer_ && table_->timer_query(timer_, what, data) != 0;
}

void CHostTimer::Stop() {
  if (timer_) table_->timer_stop(timer_);
}

extern "C" void timer_cb(void* context) {
  GuardCallback("timer_cb", CallbackLog::kMain, [&] { static_cast<CTimer*>(context)->Fire(); });
}
