#include <dlfcn.h>
#include <link.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "platform/module_stay.h"
#include "platform/posix/module_stay_posix.h"

namespace platform {
namespace {

// Libraries loaded for good, each by an address inside it (its dynamic section). The
// plug-in loads one, the encoder library; a few more are room enough, and one not noted
// only leaves a module whose stay cannot be shown.
constexpr std::size_t kMostLibraries = 8;
std::array<std::atomic<std::uintptr_t>, kMostLibraries> g_libraries{};
std::atomic<std::size_t> g_libraryCount{0};

// The span under watch: the process's unload count and the libraries noted when it began.
std::atomic<bool> g_watching{false};
std::atomic<unsigned long long> g_subsAtWatch{0};
std::atomic<std::size_t> g_librariesAtWatch{0};

// One walk of the loader's list. Reads and compares only: the loader holds its list's
// lock while the walk runs.
struct Walk {
  std::uintptr_t function = 0;
  // Objects that never unload and were loaded before the span began.
  std::array<std::uintptr_t, kMostLibraries + 1> anchors{};
  std::size_t anchor_count = 0;

  bool counted = false;
  unsigned long long subs = 0;
  long index = 0;
  long function_at = -1;
  long last_anchor_at = -1;
};

// By its loaded segments: an object's base alone says nothing of where it ends.
bool Holds(const dl_phdr_info& info, std::uintptr_t address) {
  for (ElfW(Half) i = 0; i < info.dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info.dlpi_phdr[i];
    if (segment.p_type != PT_LOAD) continue;
    const std::uintptr_t start = info.dlpi_addr + segment.p_vaddr;
    if (address >= start && address - start < segment.p_memsz) return true;
  }
  return false;
}

int Visit(dl_phdr_info* info, std::size_t size, void* data) {
  Walk& walk = *static_cast<Walk*>(data);
  // A loader too old to count its loads and unloads can show nothing.
  if (size < offsetof(dl_phdr_info, dlpi_subs) + sizeof info->dlpi_subs) return 1;
  walk.counted = true;
  walk.subs = info->dlpi_subs;
  if (walk.function_at < 0 && Holds(*info, walk.function)) walk.function_at = walk.index;
  for (std::size_t i = 0; i < walk.anchor_count; ++i)
    if (Holds(*info, walk.anchors[i])) walk.last_anchor_at = walk.index;
  ++walk.index;
  return 0;
}

void Run(Walk& walk) { dl_iterate_phdr(&Visit, &walk); }

}  // namespace

void PrepareModuleStayWatch() {}

bool NativeWatchModuleStay(const void*, const CodeModule&) {
  // Which module holds the address was found when the function was handed in, and its
  // owner keeps it loaded until the span begins; from here on only the loader's counts
  // tell, and they count for every namespace, the module's in or not in this one's
  // list. The libraries counted are those loaded before the span.
  g_watching.store(false);
  Walk walk;
  const std::size_t libraries = g_libraryCount.load();
  Run(walk);
  if (!walk.counted) return false;
  g_subsAtWatch.store(walk.subs);
  g_librariesAtWatch.store(libraries);
  g_watching.store(true);
  return true;
}

bool NativeModuleStayed(const void* address) {
  if (!g_watching.exchange(false)) return false;
  Walk walk;
  walk.function = reinterpret_cast<std::uintptr_t>(address);
  // This module's own object: the plug-in never unloads (-z nodelete).
  walk.anchors[walk.anchor_count++] = reinterpret_cast<std::uintptr_t>(&NativeModuleStayed);
  const std::size_t libraries = std::min(g_librariesAtWatch.load(), kMostLibraries);
  for (std::size_t i = 0; i < libraries; ++i)
    if (const std::uintptr_t inside = g_libraries[i].load())
      walk.anchors[walk.anchor_count++] = inside;
  Run(walk);
  if (!walk.counted) return false;
  // Nothing unloaded at all, in any namespace; or an object loaded before one that
  // never unloads and was there before the span (or that one itself), so it has been
  // there since: an object loaded again would come after both. The list is the caller's
  // namespace's: the main program, first in its own, counts so; an object of another
  // namespace is not in it and cannot be placed.
  if (walk.subs == g_subsAtWatch.load()) return true;
  return walk.function_at >= 0 && walk.function_at <= walk.last_anchor_at;
}

void NativeWaitForLoadsAndUnloads() {
  // dladdr takes the loader's load lock, which dlopen and dlclose hold from start to
  // end, and which is recursive: a constructor or destructor that gets here does not
  // wait for its own thread. Any address serves; the answer is not needed.
  Dl_info ignored{};
  dladdr(reinterpret_cast<const void*>(&NativeWaitForLoadsAndUnloads), &ignored);
}

void NoteLibraryLoadedForGood(void* library) {
  link_map* map = nullptr;
  if (library == nullptr || dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr ||
      map->l_ld == nullptr)
    return;
  const auto inside = reinterpret_cast<std::uintptr_t>(map->l_ld);
  const std::size_t noted = std::min(g_libraryCount.load(), kMostLibraries);
  for (std::size_t i = 0; i < noted; ++i)
    if (g_libraries[i].load() == inside) return;  // the same object loaded again
  const std::size_t slot = g_libraryCount.fetch_add(1);
  if (slot < kMostLibraries) g_libraries[slot].store(inside);
}

}  // namespace platform
