/*
 * Makes the adapters through which an instance uses the host's timers, events, files, HTTP and
 * sockets. Each Create method passes on the table, the handle and the instance's name as log
 * context. Timers, manual events and file notifiers come back null when the host made no object,
 * so callers must test them; the other adapters are returned in any case and handle a missing host
 * object themselves.
 */
#include "host/host_services.h"

#include <utility>

#include "host/host_event_socket.h"
#include "host/host_file_notifier.h"
#include "host/host_manual_event.h"
#include "host/host_tcp_server.h"
#include "host/host_timer.h"

// The name is held as a shared constant string, so wrapped callables can use it without depending
// on this factory's lifetime.
CHostServices::CHostServices(const HostServicesTable* table, void* handle, std::string name)
    : table_(table), handle_(handle), name_(std::make_shared<const std::string>(std::move(name))) {}

CHostServices::~CHostServices() = default;

// Called without a null test, as the table marks this entry and set_state as required.
void CHostServices::Signal(int value) { table_->signal(handle_, value); }

void CHostServices::SetState(int value) { table_->set_state(handle_, value); }

// An adapter without a host object would only stand in for one that never fires: its
// owner gets null instead and goes on without it.

std::unique_ptr<CTimer> CHostServices::CreateTimer(std::function<void()> callable, bool flag) {
  // The callable is wrapped here, before the adapter gets it, so the timer needs no name of its
  // own.
  auto timer = std::make_unique<CHostTimer>(table_, handle_, flag,
                                            InLogContext(name_, std::move(callable)));
  if (!timer->HasHostObject()) return nullptr;
  return timer;
}

std::unique_ptr<CManualEvent> CHostServices::CreateManualEvent(std::function<void()> callable) {
  // The adapter gives the host its own address as context. Living on the heap, it keeps that
  // address when the unique_ptr is moved to the caller.
  auto event = std::make_unique<CHostManualEvent>(table_, handle_,
                                                  InLogContext(name_, std::move(callable)));
  if (!event->HasHostObject()) return nullptr;
  return event;
}

std::unique_ptr<CHostHttpRequest> CHostServices::CreateHttpRequest() {
  // This adapter wraps its completions itself, per send, so it is given the name, here as a
  // separate copy of the string.
  return std::make_unique<CHostHttpRequest>(table_, handle_, std::make_shared<const std::string>(*name_));
}

std::unique_ptr<CFileNotifier> CHostServices::CreateFileNotifier(
    const std::filesystem::path& directory, bool recursive, FileChangeCallback callback) {
  auto notifier = std::make_unique<CHostFileNotifier>(table_, handle_, directory, recursive,
                                                      InLogContext(name_, std::move(callback)));
  // Returning null also destroys the adapter and with it the wrapped callback; there is no host
  // notifier to delete.
  if (!notifier->HasHostObject()) return nullptr;
  return notifier;
}

std::unique_ptr<CHostFileRead> CHostServices::CreateFileRead() {
  return std::make_unique<CHostFileRead>(table_, handle_, std::make_shared<const std::string>(*name_));
}

// There is no test for a host object here, so a non-null result does not mean that the host has a
// TCP server.
std::unique_ptr<CTcpServer> CHostServices::CreateTcpServer() {
  return std::make_unique<CHostTcpServer>(table_, handle_, std::make_shared<const std::string>(*name_));
}

std::unique_ptr<CEventSocket> CHostServices::CreateEventSocket() {
  return std::make_unique<CHostEventSocket>(table_, handle_, std::make_shared<const std::string>(*name_));
}
