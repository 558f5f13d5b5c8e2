/*
 * Wraps a host event that runs a callable on a host thread. Set asks the host to fire; the host
 * then calls manual_cb with this adapter as context, and Fire runs the callable.
 */
#include "host/host_manual_event.h"

#include <utility>

#include "log/callback_failure.h"
#include "log/log.h"

CHostManualEvent::CHostManualEvent(const HostServicesTable* table, void* handle,
                                   std::function<void()> callable)
    : CManualEvent(std::move(callable)), table_(table) {
  // The base already holds the callable here, so a callback arriving before event_create returns
  // finds it in place.
  event_ = table_->event_create(handle, manual_cb, this);
  if (!event_) LOGM(LL_ERROR, "Creating a host manual event failed");
}

CHostManualEvent::~CHostManualEvent() {
  if (event_) table_->event_delete(event_);
}

void CHostManualEvent::Set() {
  if (event_) table_->event_set(event_);
}

bool CHostManualEvent::Query(int what, void* data) {
  return event_ && table_->event_query(event_, what, data) != 0;
}

extern "C" void manual_cb(void* context) {
  GuardCallback("manual_cb", CallbackLog::kMain,
                [&] { static_cast<CManualEvent*>(context)->Fire(); });
}
