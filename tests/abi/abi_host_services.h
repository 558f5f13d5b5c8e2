// The host's services for the C-ABI tests: the shared FakeHostServices behind the narrow
// face these tests need, so they see only the table, the handle and the recorded calls.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class FakeHostServices;
struct HostServicesTable;

class AbiHostServices {
 public:
  AbiHostServices();
  ~AbiHostServices();

  const HostServicesTable* Table() const;
  void* Handle();
  std::vector<std::string> Calls() const;
  void ClearCalls();
  std::size_t Count(const std::string& prefix) const;
  // The create entry at `offset` gives null from now on.
  void FailCreate(std::size_t offset);
  // Ids of live objects made by the create entry at `offset` (0x48 timers, 0x70 events).
  std::vector<int> Live(std::size_t offset) const;
  // Fires timer `id` once on its thread and waits; false when it is not started.
  bool Tick(int id);
  // Fires timer `id` once on a new thread and returns at once, as a host whose timer
  // ticks overlap does; false when it is not started.
  bool TickAside(int id);
  // Waits, at most `deadline`, until no more than `still_running` ticks fired aside
  // still run.
  bool WaitTicksAside(int id, int still_running, std::chrono::milliseconds deadline);
  // Every live file notifier reports (kind, path) and is waited for; how many reported.
  int Notify(int kind, const std::u16string& path);

 private:
  std::unique_ptr<FakeHostServices> fake_;
};
