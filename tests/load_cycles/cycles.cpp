// The cycles mode: the plug-in loaded and unloaded again and again from a copy in a
// folder of its own, alternating a scan (load, descriptor, the host's log function,
// unload) and a full cycle (the same with StaticInit, an instance that processes audio
// and StaticExit). After a warm-up, what the process holds must stay flat: memory,
// handles or file descriptors, threads and (on Windows) free thread-local slots.
//
// The copy's folder has a chosen path length: where the process heap puts the blocks
// that a load allocates depends on the lengths of the path texts, and a plug-in whose
// loads leave memory behind showed it only with some lengths.
#include <sstream>

#include "load_cycles/load_host.h"

namespace loadhost {

namespace {

constexpr int kCheckEvery = 50;  // loads between measurements

// Growth allowed over all loads after the warm-up. A load that leaves anything behind
// exceeds these within a few checks: the faults seen were 1.4 MB and 74 KB of memory,
// one handle pair and one thread-local slot per load.
constexpr long long kMemoryAllowance = 8ll << 20;
constexpr long long kHandleAllowance = 8;
constexpr long long kThreadAllowance = 2;
constexpr long long kTlsSlotAllowance = 4;

struct Growth {
  long long memory = 0, handles = 0, threads = 0, tls_slots_lost = 0;
};

long long Difference(long long before, long long after) {
  return before < 0 || after < 0 ? 0 : after - before;
}

Growth Compare(const Resources& before, const Resources& after) {
  return Growth{Difference(before.memory, after.memory), Difference(before.handles, after.handles),
                Difference(before.threads, after.threads),
                Difference(after.free_tls_slots, before.free_tls_slots)};
}

std::string Describe(const Growth& g) {
  std::ostringstream text;
  text << "memory " << (g.memory >= 0 ? "+" : "") << g.memory / 1024 << " KiB, handles "
       << g.handles << ", threads " << g.threads << ", thread-local slots lost "
       << g.tls_slots_lost;
  return text.str();
}

std::string Describe(const Resources& r) {
  std::ostringstream text;
  text << "memory " << r.memory / 1024 << " KiB, handles " << r.handles << ", threads "
       << r.threads << ", free thread-local slots " << r.free_tls_slots;
  return text.str();
}

bool WithinAllowance(const Growth& g) {
  return g.memory <= kMemoryAllowance && g.handles <= kHandleAllowance &&
         g.threads <= kThreadAllowance && g.tls_slots_lost <= kTlsSlotAllowance;
}

// What the host keeps of each scan, as a host keeps its list of plug-ins found: small
// blocks taken while the plug-in is loaded that outlive its unload.
std::vector<std::string> g_scan_records;

// One load: a scan, or a full cycle; false with the reason in `error`.
bool OneLoad(const std::filesystem::path& plugin_file, bool full, std::string& error) {
  Plugin plugin;
  if (!LoadPlugin(plugin_file, plugin, error)) return false;
  bool ok = ReadDescriptor(plugin, error);
  if (ok) g_scan_records.push_back(plugin_file.string() + ": " + plugin.d->name + " " + plugin.d->version);
  if (ok && full) {
    ok = RunInstance(plugin, 8, false, error);
    if (ok && !HostLogContains(" Got invalid process input -> injecting silence")) {
      error = "the audio thread's line did not arrive";
      ok = false;
    }
  }
  UnloadPlugin(plugin);
  ClearHostLog();
  return ok;
}

bool CycleFolder(const std::filesystem::path& folder, int loads) {
  const std::filesystem::path plugin_file = folder / kPluginFile;
  Resources reference;
  Growth growth;
  for (int i = 1; i <= loads; ++i) {
    std::string error;
    if (!OneLoad(plugin_file, i % 2 == 0, error)) {
      Say("load " + std::to_string(i) + " from " + folder.string() + " failed: " + error);
      return false;
    }
    if (i == kWarmUp) reference = MeasureResources();
    if (i <= kWarmUp || (i % kCheckEvery != 0 && i != loads)) continue;
    growth = Compare(reference, MeasureResources());
    if (!WithinAllowance(growth)) {
      Say("FAILED after load " + std::to_string(i) + " from " + folder.string() + ": " +
          Describe(growth) + " since load " + std::to_string(kWarmUp) + " (" +
          Describe(reference) + ")");
      return false;
    }
  }
  Say(folder.string() + " (" + std::to_string(folder.string().size()) + " characters): " +
      std::to_string(loads) + " loads, half of them full cycles; since load " +
      std::to_string(kWarmUp) + " (" + Describe(reference) + "): " + Describe(growth));
  return true;
}

#ifndef _WIN32
// Linux has no count of free static thread-local room; a library that needs some of it
// still loading after all the cycles is the check that they took none for good.
bool StaticRoomLeft() {
  const std::filesystem::path filler = ExecutableFolder() / kFillerFile;
  const std::filesystem::path folder = MakeWorkFolder("s", 0);
  const std::filesystem::path copy = folder / filler.filename();
  std::filesystem::copy_file(filler, copy);
  std::string error;
  void* library = OpenLibrary(copy, error);
  if (library) CloseLibrary(library);
  RemoveFolder(folder);
  if (!library) Say("FAILED: a library with 128 bytes of initial-exec thread-locals no longer loads: " + error);
  return library != nullptr;
}
#endif

}  // namespace

int RunCycles(const Options& options) {
  for (std::size_t length : options.lengths) {
    const std::filesystem::path folder = MakeWorkFolder("c", length);
    CopyPluginFiles(options.source, folder);
    const bool ok = CycleFolder(folder, options.cycles);
    RemoveFolder(folder);
    if (!ok) return 1;
  }
#ifdef _WIN32
  return 0;  // the thread-local slots were counted at every measurement
#else
  return StaticRoomLeft() ? 0 : 1;
#endif
}

}  // namespace loadhost
