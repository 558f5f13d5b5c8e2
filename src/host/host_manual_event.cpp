#include "host/host_manual_event.h"

#include <utility>

#include "log/callback_failure.h"

CHostManualEvent::CHostManualEvent(const HostServicesTable* table, void* handle,
                                   std::function<void()> callable)
    : CManualEvent(std::move(callable)), table_(table) {
  event_ = table_->event_create(handle, manual_cb, this);
}

CHostManualEvent::~CHostManualEvent() {
  if (event_) table_->event_delete(event_);
}

void CHostManualEvent::Set() { table_->event_set(event_); }

bool CHostManualEvent::Query() { return table_->event_query(event_) != 0; }

extern "C" void manual_cb(void* context) {
  GuardCallback("manual_cb", CallbackLog::kMain,
                [&] { static_cast<CManualEvent*>(context)->Fire(); });
}
