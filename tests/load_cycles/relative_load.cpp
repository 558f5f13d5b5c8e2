// The relative mode: the host loads the plug-in by a relative path, then changes its
// working folder to one that holds another encoder library at the same relative place.
// StaticInit must load the encoder library beside the plug-in, never the other.
#include <system_error>

#include "load_cycles/load_host.h"

namespace loadhost {

int RunRelativeLoad(const Options& options) {
  const std::filesystem::path root = MakeWorkFolder("r", 0);
  const std::filesystem::path host = root / "host", elsewhere = root / "elsewhere";
  std::filesystem::create_directories(host / "plugins");
  std::filesystem::create_directories(elsewhere / "plugins");
  CopyPluginFiles(options.source, host / "plugins");
  std::filesystem::copy_file(ExecutableFolder() / kDecoyFile, elsewhere / "plugins" / kEncoderFile);

  const std::filesystem::path started_in = std::filesystem::current_path();
  std::filesystem::current_path(host);
  Plugin plugin;
  std::string error;
  const bool loaded = LoadPlugin(std::filesystem::path("plugins") / kPluginFile, plugin, error);
  std::filesystem::current_path(elsewhere);
  bool ok = loaded && ReadDescriptor(plugin, error);
  ok = ok && plugin.d->StaticInit() == 1;
  const bool beside = IsLoaded(host / "plugins" / kEncoderFile);
  const bool other = IsLoaded(elsewhere / "plugins" / kEncoderFile);
  const bool reported = HostLogContains("Loaded Quarnel Encoder library");
  if (ok) plugin.d->StaticExit();
  std::filesystem::current_path(started_in);
  RemoveFolder(root);

  if (!ok) {
    Say("FAILED: " + (error.empty() ? std::string("StaticInit failed") : error));
    return 1;
  }
  if (!beside || other || !reported) {
    Say(std::string("FAILED: the encoder library beside the plug-in is ") +
        (beside ? "loaded" : "not loaded") + ", the one in the new working folder " +
        (other ? "is loaded" : "is not") + (reported ? "" : ", and no line reports a loaded library"));
    for (const std::string& line : HostLogLines()) Say("  plug-in: " + line);
    return 1;
  }
  Say("the encoder library beside the plug-in was loaded, not the one in the new working folder");
  return 0;
}

}  // namespace loadhost
