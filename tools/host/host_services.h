// The host side of the services table that the plug-in receives at CreateInstance3:
//   - timers, each ticking on a thread of its own; the period is in milliseconds;
//   - manual events, each calling back on a thread of its own, once per set;
//   - a file notifier (DirectoryWatch: inotify on Linux, ReadDirectoryChangesW on
//     Windows), created through the entry that takes a recursive flag;
//   - HTTP requests, which this host does not offer: the required entries are there
//     and fail cleanly (no request object; a send completes at once as failed);
//   - everything optional that it does not offer (the older notifier entry, file
//     reads, TCP server, event sockets, the later HTTP entries) is null.
// The host handle given to StartUpdate is the HostServices object itself.
#pragma once

#include <atomic>

#include "plugqrnl/plugqrnl_abi.h"

class HostServices {
 public:
  HostServices();
  HostServices(const HostServices&) = delete;
  HostServices& operator=(const HostServices&) = delete;

  // [any-thread] Stays valid as long as this object.
  const HostServicesTable* Table() const { return &table_; }
  void* Handle() { return this; }

  // Objects created through the table and not yet deleted: after the plug-in let go
  // of the services, all three are 0. Written by the table's functions.
  std::atomic<int> live_timers_{0}, live_events_{0}, live_watches_{0};
  // The last value the plug-in passed to signal / set_state (-1: none).
  std::atomic<int> last_signal_{-1}, last_state_{-1};

 private:
  HostServicesTable table_{};
};
