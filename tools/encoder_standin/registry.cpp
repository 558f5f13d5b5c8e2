#include "registry.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "instance.h"
#include "journal.h"
#include "standin_test_api.h"

namespace {
std::mutex g_mutex;
std::vector<Instance*> g_live;
int g_next_serial = 1;
std::atomic<unsigned> g_failures{0};
}  // namespace

Instance* RegisterNewInstance() {
  if (FailureSwitch(QRNL_TEST_FAIL_CREATE)) return nullptr;
  std::lock_guard lock(g_mutex);
  auto* instance = new Instance(g_next_serial++);
  g_live.push_back(instance);
  return instance;
}

Instance* UnregisterInstance(void* handle) {
  std::lock_guard lock(g_mutex);
  auto it = std::find(g_live.begin(), g_live.end(), static_cast<Instance*>(handle));
  if (it == g_live.end()) return nullptr;
  g_live.erase(it);
  return static_cast<Instance*>(handle);
}

Instance* FindInstance(void* handle) {
  if (!handle) return nullptr;
  std::lock_guard lock(g_mutex);
  auto it = std::find(g_live.begin(), g_live.end(), static_cast<Instance*>(handle));
  return it == g_live.end() ? nullptr : *it;
}

std::string HandleName(void* handle) {
  if (!handle) return "null";
  Instance* instance = FindInstance(handle);
  return instance ? instance->Name() : "#?";
}

bool FailureSwitch(unsigned flag) { return (g_failures.load() & flag) != 0; }

QRNL_STANDIN_API void qrnlTestSetFailures(unsigned flags) { g_failures.store(flags); }

QRNL_STANDIN_API void qrnlTestReset() {
  JournalClear();
  g_failures.store(0);
  SetConfiguredInterfaces(nullptr);
  std::lock_guard lock(g_mutex);
  g_next_serial = 1;
}

QRNL_STANDIN_API int qrnlTestLiveInstances() {
  std::lock_guard lock(g_mutex);
  return static_cast<int>(g_live.size());
}

QRNL_STANDIN_API void qrnlTestSetInterfaces(const char* names) { SetConfiguredInterfaces(names); }

QRNL_STANDIN_API long long qrnlTestFedFrames(void* handle) {
  Instance* instance = FindInstance(handle);
  return instance ? instance->FedFrames() : -1;
}

QRNL_STANDIN_API long long qrnlTestFedChunks(void* handle) {
  Instance* instance = FindInstance(handle);
  return instance ? instance->FedChunks() : -1;
}

QRNL_STANDIN_API int qrnlTestEmitLog(void* handle, int type, const char* text) {
  Instance* instance = FindInstance(handle);
  if (!instance) return 0;
  instance->QueueLog(type, text);
  return 1;
}

QRNL_STANDIN_API void qrnlTestFlushLog(void* handle) {
  if (Instance* instance = FindInstance(handle)) instance->FlushLog();
}

QRNL_STANDIN_API int qrnlTestEmitRds(void* handle, unsigned char value) {
  Instance* instance = FindInstance(handle);
  return instance && instance->EmitRds(value) ? 1 : 0;
}
