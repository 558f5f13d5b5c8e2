// CHostServices: the factory of adapters over the services the host lends an instance.
//
// The plug-in interface builds one when the host starts an instance's update phase,
// from the host's HostServicesTable, the host handle and the instance's name, and
// shares it with the processing host object. Each Create* makes one adapter that owns
// one host-side object; every callable handed to an adapter runs under the instance's
// log context on the host's threads, and any exception it throws is logged by the
// adapter's C callback instead of reaching the host.
//
// Lifetime: the table is the host's and stays valid for the instance's life. The
// adapters keep a shared copy of the name, so they stay sound even if the factory goes
// first; their owners still drop them before the factory.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "host/file_notifier.h"
#include "host/host_file_read.h"
#include "host/host_http_request.h"
#include "plugqrnl/plugqrnl_abi.h"
#include "host/log_context_call.h"
#include "host/event_socket.h"
#include "host/manual_event.h"
#include "host/tcp_server.h"
#include "host/timer.h"

class CHostServices {
 public:
  // [control-thread] Stores the three; does not call the host. `table` is not null.
  CHostServices(const HostServicesTable* table, void* handle, std::string name);
  CHostServices(const CHostServices&) = delete;
  CHostServices& operator=(const CHostServices&) = delete;
  virtual ~CHostServices();

  // [control-thread] +0x38 with the handle and `value`.
  virtual void Signal(int value);
  // [control-thread] +0x40 with the handle and `value`.
  virtual void SetState(int value);
  // [control-thread] A host timer (not yet started) that runs `callable` at every tick;
  // `flag` reaches the host as 0 or 1. Null when the host gave no timer (ERROR "Creating
  // a host timer failed"). Owned by the caller.
  virtual std::unique_ptr<CTimer> CreateTimer(std::function<void()> callable, bool flag);
  // [control-thread] A host manual event that runs `callable` once per Set. Null when
  // the host gave no event (ERROR "Creating a host manual event failed"). Owned by the
  // caller.
  virtual std::unique_ptr<CManualEvent> CreateManualEvent(std::function<void()> callable);
  // [control-thread] A host HTTP request (never null; inert when the host gave none).
  // Owned by the caller.
  virtual std::unique_ptr<CHostHttpRequest> CreateHttpRequest();
  // [control-thread] A watch on `directory` whose changes run `callback`; null when the
  // host created no notifier (it lacks the entries, or its entry gave none: ERROR
  // "Creating a host file notifier failed"). Owned by the caller.
  virtual std::unique_ptr<CFileNotifier> CreateFileNotifier(const std::filesystem::path& directory,
                                                            bool recursive,
                                                            FileChangeCallback callback);
  // [control-thread] An asynchronous file reader (never null). Owned by the caller.
  virtual std::unique_ptr<CHostFileRead> CreateFileRead();
  // [control-thread] A TCP server (never null; inert on a host without one).
  virtual std::unique_ptr<CTcpServer> CreateTcpServer();
  // [control-thread] An event socket (never null; inert on a host without one).
  virtual std::unique_ptr<CEventSocket> CreateEventSocket();

  // [any-thread] The instance's name, the log context of every callable.
  const std::string& Name() const { return *name_; }
  const HostServicesTable* Table() const { return table_; }
  void* Handle() const { return handle_; }

 private:
  const HostServicesTable* table_;
  void* handle_;
  SharedName name_;
};
