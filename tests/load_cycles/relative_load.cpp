// The relative mode: the host loads the plug-in by a path that the platform must resolve
// (relative, with "." or with "link/.." in it, or through a link to the plug-in file),
// then changes its working folder to one that holds another encoder library at the same
// relative place. StaticInit must load the encoder library beside the plug-in file the
// platform loaded, never another.
//
// Each case has a folder of its own, and its copies of the plug-in a file name of their
// own (plugqrnl<case>): the plug-in stays loaded, and glibc hands a library out again to
// a dlopen of the name it was first opened by, wherever that name leads now.
//   host/plugins/                 a copy of the plug-in
//   host/deep/a/plugins/          a copy of the plug-in
//   host/store/                   a copy of the plug-in
//   host/linked/plugqrnl<case>    a link to ../store/plugqrnl<case>
//   host/sym                      a link to deep/a/b (or to store/b after the load)
//   elsewhere/                    the working folder while StaticInit runs
//   elsewhere/plugins/            no plug-in
// The case's folder gets the encoder library, every other of these folders the decoy,
// an encoder library the plug-in refuses: a decoy loaded, or no "Loaded" line, means the
// plug-in looked in the wrong folder.
#include <stdexcept>

#include "load_cycles/load_host.h"

namespace loadhost {

namespace {

struct RelativeCase {
  const char* what;
  const char* load;       // the plug-in's folder as the host names it, from host/
  bool absolute;          // the host names it by its absolute path
  const char* posix;      // where the plug-in is found: the encoder library goes there
  const char* textual;    // the same where ".." is removed as text (Windows)
  bool needs_file_link;   // skipped where no link can be made (wine)
  bool relink;            // "sym" leads to store/b from the moment the plug-in is loaded
};

const RelativeCase kCases[] = {
    {"a relative path", "plugins", false, "plugins", "plugins", false, false},
    {"a relative path with '.' in it", "./plugins/.", false, "plugins", "plugins", false, false},
    {"a relative path through a folder link and '..'", "sym/../plugins", false,
     "deep/a/plugins", "plugins", false, false},
    {"an absolute path through a folder link and '..'", "sym/../plugins", true,
     "deep/a/plugins", "plugins", false, false},
    {"a folder link and '..', the link changed after the load", "sym/../plugins", false,
     "deep/a/plugins", "plugins", false, true},
    {"a link to the plug-in file", "linked", false, "linked", "linked", true, false},
};

const char* const kEncoderFolders[] = {"plugins", "deep/a/plugins", "store", "linked"};
const char* const kPluginFolders[] = {"plugins", "deep/a/plugins", "store"};

std::filesystem::path Native(const char* text) {
  return std::filesystem::path(text).make_preferred();
}

// The name of the case's copies of the plug-in.
std::filesystem::path PluginFile(int index) {
  const std::filesystem::path name(kPluginFile);
  return name.stem().string() + std::to_string(index) + name.extension().string();
}

// The folder, from host/, of the plug-in file this platform loads for the case.
std::filesystem::path Beside(const RelativeCase& c) { return Native(kTextualDotDot ? c.textual : c.posix); }

// A link, or false on Windows when the system makes none (wine). POSIX always can.
bool Link(const std::filesystem::path& target, const std::filesystem::path& link, bool folder) {
  if (MakeLink(target, link, folder)) return true;
  if (!kTextualDotDot) throw std::runtime_error("cannot make the link " + link.string());
  return false;
}

// Lays out the case's folders under `root`; false when the case needs a link this system
// cannot make.
bool LayOut(const Options& options, const RelativeCase& c, int index, const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  const fs::path host = root / "host", plugin = PluginFile(index);
  const fs::path beside = Beside(c);
  for (const char* folder : kEncoderFolders) {
    fs::create_directories(host / Native(folder));
    fs::copy_file(Native(folder) == beside ? options.source / kEncoderFile : ExecutableFolder() / kDecoyFile,
                  host / Native(folder) / kEncoderFile);
  }
  for (const char* folder : kPluginFolders)
    fs::copy_file(options.source / kPluginFile, host / Native(folder) / plugin);
  fs::create_directories(root / "elsewhere" / "plugins");
  fs::copy_file(ExecutableFolder() / kDecoyFile, root / "elsewhere" / "plugins" / kEncoderFile);

  fs::create_directories(host / Native("deep/a/b"));
  fs::create_directories(host / Native("store/b"));
  if (!Link(Native("deep/a/b"), host / "sym", true))
    fs::create_directories(host / "sym");  // where ".." is text, "sym" is never looked at
  return !c.needs_file_link || Link(fs::path("..") / "store" / plugin, host / "linked" / plugin, false);
}

// Loads the plug-in as the case says, runs StaticInit in the other working folder, and
// checks which encoder library came in. An empty result means it held.
std::string RunCase(const RelativeCase& c, int index, const std::filesystem::path& root,
                    const std::filesystem::path& started_in) {
  const std::filesystem::path host = root / "host", plugin_file = PluginFile(index);
  const std::filesystem::path beside = host / Beside(c);
  std::filesystem::current_path(host);
  const std::filesystem::path load = (c.absolute ? host / Native(c.load) : Native(c.load)) / plugin_file;
  ClearHostLog();
  Plugin plugin;
  std::string error;
  const bool loaded = LoadPlugin(load, plugin, error);
  if (c.relink) {
    std::filesystem::remove(host / "sym");
    if (!Link(Native("store/b"), host / "sym", true)) std::filesystem::create_directories(host / "sym");
  }
  std::filesystem::current_path(root / "elsewhere");
  bool ok = loaded && ReadDescriptor(plugin, error);
  ok = ok && plugin.d->StaticInit() == 1;
  std::vector<std::filesystem::path> decoys{root / "elsewhere" / "plugins" / kEncoderFile};
  for (const char* folder : kEncoderFolders)
    if (host / Native(folder) != beside) decoys.push_back(host / Native(folder) / kEncoderFile);
  const bool plugin_there = IsLoaded(beside / plugin_file);
  const bool encoder_there = IsLoaded(beside / kEncoderFile);
  std::string decoys_loaded;
  for (const std::filesystem::path& decoy : decoys)
    if (IsLoaded(decoy)) decoys_loaded += " " + decoy.string();
  const bool reported = HostLogContains("Loaded Quarnel Encoder library");
  if (ok) plugin.d->StaticExit();
  std::filesystem::current_path(started_in);

  if (!ok) return error.empty() ? std::string("StaticInit failed") : error;
  if (!plugin_there) return "the plug-in in " + beside.string() + " was not the one loaded";
  if (!encoder_there || !decoys_loaded.empty() || !reported) {
    std::string text = std::string("the encoder library beside the plug-in is ") +
                       (encoder_there ? "loaded" : "not loaded") +
                       (decoys_loaded.empty() ? "" : ", other ones are:" + decoys_loaded) +
                       (reported ? "" : ", and no line reports a loaded library");
    for (const std::string& line : HostLogLines()) text += "\n  plug-in: " + line;
    return text;
  }
  return {};
}

}  // namespace

int RunRelativeLoad(const Options& options) {
  const std::filesystem::path started_in = std::filesystem::current_path();
  int failed = 0, index = 0;
  for (const RelativeCase& c : kCases) {
    const std::filesystem::path root = MakeWorkFolder("r" + std::to_string(++index), 0);
    if (!LayOut(options, c, index, root)) {
      Say(std::string("skipped (this system makes no links): ") + c.what);
      RemoveFolder(root);
      continue;
    }
    const std::string result = RunCase(c, index, root, started_in);
    RemoveFolder(root);
    if (!result.empty()) {
      Say(std::string("FAILED: ") + c.what + ": " + result);
      ++failed;
    } else {
      Say(std::string("the encoder library beside the plug-in was loaded: ") + c.what);
    }
  }
  return failed == 0 ? 0 : 1;
}

}  // namespace loadhost
