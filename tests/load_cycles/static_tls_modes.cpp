// The two Linux modes about the static thread-local block, the room each thread gets
// when it starts, from which libraries of the initial-exec model take theirs:
//
// static-tls: libraries of 128 bytes each are loaded until the block has no room left;
//   then the plug-in must still load and process audio, on a thread of its own too.
// kept: the plug-in is loaded, a small library loaded after it stays, the plug-in is
//   unloaded; sixteen times over. The loader gives back only the block's last piece, so
//   a plug-in that took a piece at every load would run out of room.
#include "load_cycles/load_host.h"

namespace loadhost {

namespace {

constexpr int kMostFillers = 64;  // 8 KiB, far more than glibc ever leaves free
constexpr int kKeptCycles = 16;

std::filesystem::path CopyAs(const std::filesystem::path& library, const std::filesystem::path& folder,
                             int index) {
  const std::filesystem::path copy =
      folder / (library.stem().string() + "_" + std::to_string(index) + library.extension().string());
  std::filesystem::copy_file(library, copy);
  return copy;
}

}  // namespace

int RunStaticTls(const Options& options) {
  const std::filesystem::path folder = MakeWorkFolder("t", 0);
  int loaded = 0;
  std::string refusal;
  for (; loaded < kMostFillers; ++loaded)
    if (OpenLibrary(CopyAs(ExecutableFolder() / kFillerFile, folder, loaded), refusal) == nullptr) break;
  RemoveFolder(folder);  // the loaded copies stay mapped
  if (loaded == kMostFillers || refusal.find("static TLS") == std::string::npos) {
    Say("the static thread-local block was not used up (" + std::to_string(loaded) +
        " libraries loaded; last refusal: " + refusal + ")");
    return 1;
  }
  Say(std::to_string(loaded) + " libraries of 128 bytes used up the static block; the next: " + refusal);

  Plugin plugin;
  std::string error;
  if (!LoadPlugin(options.source / kPluginFile, plugin, error)) {
    Say("FAILED: the plug-in does not load once the static block is used up: " + error);
    return 1;
  }
  // Each thread's first use of the plug-in's thread-locals now takes the loader's
  // fallback: the audio thread's first chunk here, the control thread's first call.
  // The audio thread's line must carry the instance's log header, set on that thread.
  const bool ran = ReadDescriptor(plugin, error) && RunInstance(plugin, 8, true, error) &&
                   RunInstance(plugin, 8, false, error);
  if (!ran || !HostLogContains("[load]  Got invalid process input -> injecting silence")) {
    Say("FAILED: the plug-in loaded but did not process audio as it should: " +
        (ran ? std::string("the audio thread's line is missing or lacks its header") : error));
    return 1;
  }
  Say("the plug-in loaded and processed audio on a fresh thread and on this one");
  return 0;
}

int RunKeptLibraries(const Options& options) {
  const std::filesystem::path folder = MakeWorkFolder("k", 0);
  for (int i = 1; i <= kKeptCycles; ++i) {
    Plugin plugin;
    std::string error;
    if (!LoadPlugin(options.source / kPluginFile, plugin, error) || !ReadDescriptor(plugin, error) ||
        !RunInstance(plugin, 2, false, error)) {
      Say("FAILED: load " + std::to_string(i) + " of the plug-in: " + error);
      RemoveFolder(folder);
      return 1;
    }
    ClearHostLog();
    if (OpenLibrary(CopyAs(ExecutableFolder() / kKeptFile, folder, i), error) == nullptr) {
      Say("FAILED: the small library loaded after load " + std::to_string(i) + ": " + error);
      RemoveFolder(folder);
      return 1;
    }
    UnloadPlugin(plugin);
  }
  RemoveFolder(folder);
  Say(std::to_string(kKeptCycles) + " loads of the plug-in, each followed by a library that stays");
  return 0;
}

}  // namespace loadhost
