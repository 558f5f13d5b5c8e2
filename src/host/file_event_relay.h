// Running a piece of work on a host event thread and waiting for it, with a limit.
//
// The state file's change events can arrive on a thread where the handling must not
// run; the host object hands the handling to a manual event of the host and waits
// for it there.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "host/manual_event.h"

// Makes a manual event whose callable is the argument; owned by the caller. May give
// null when the host offers no manual events.
using ManualEventFactory = std::function<std::unique_ptr<CManualEvent>(std::function<void()>)>;

// [any-thread] Makes an event through `factory` whose callable runs `work`, sets it, and
// waits until `work` has run or `timeout` has passed, then releases the event. True
// when the work ran in time. Work that runs late still finds what it needs alive (it
// holds its own reference to the shared task). Without an event (null from the
// factory) the work runs on the calling thread and the result is true.
bool RunOnManualEventThread(const ManualEventFactory& factory, std::function<void()> work,
                            std::chrono::nanoseconds timeout);
