#include "preset_directory.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "no_throw.h"
#include "platform/storage_file.h"
#include "utf16.h"

namespace fs = std::filesystem;

std::filesystem::path PathFromUtf8(const std::string& text) {
  return fs::path(std::u8string(text.begin(), text.end()));
}

std::string Utf8FromPath(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

namespace {

PresetDirectory& Self(void* user) { return *static_cast<PresetDirectory*>(user); }

bool PlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\:") == std::string::npos;
}

// The whole text of the regular file at `file`, or of the one a symbolic link there
// leads to (a user may keep a file elsewhere and link it in), in a block of the C heap;
// null for anything else (a FIFO is not waited on) and on any failure.
char* ReadRegularFile(const fs::path& file) {
  int fd = -1;
  if (platform::OpenRegularFileThroughLink(file, fd) != 0) return nullptr;
  std::string text;
  char piece[8192];
  std::size_t got = 0;
  int error = 0;
  while ((error = platform::ReadBytes(fd, piece, sizeof piece, got)) == 0 && got > 0)
    text.append(piece, got);
  platform::CloseFileChecked(fd);
  if (error != 0) return nullptr;
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// A new regular file with `text` at `file`: whatever is at the name goes first (a
// link there is removed, never written through), and the new file is created
// exclusively, so a FIFO or a link put there meanwhile makes the write fail rather
// than wait or leave the folder. A write that fails part way (a full disk, a file-size
// limit) takes its file away again: the plug-in takes an entry that is there for the
// whole text and would move the part over its state file.
bool WriteNewFile(const fs::path& file, const char* text, PresetDirectory::WriteBytes write_bytes) {
  std::error_code removed;
  fs::remove(file, removed);
  if (removed) return false;
  int fd = -1;
  if (platform::CreateFileExclusive(file, fd) != 0) return false;
  const int written = write_bytes(fd, text, std::strlen(text));
  const int closed = platform::CloseFileChecked(fd);
  if (written == 0 && closed == 0) return true;
  fs::remove(file, removed);
  return false;
}

}  // namespace

PresetDirectory::PresetDirectory(const std::string& directory, WriteBytes write_bytes)
    : base_(fs::absolute(PathFromUtf8(directory)).lexically_normal()),
      write_bytes_(write_bytes ? write_bytes : platform::WriteAllBytes) {
  if (!base_.has_filename()) base_ = base_.parent_path();  // no trailing separator
  base_text_ = Utf8FromPath(base_);
}

std::optional<fs::path> PresetDirectory::Resolve(const PluginWChar* path) const {
  if (!path) return std::nullopt;
  const std::string text = Utf8FromUtf16(path);
  // The plug-in joins the base and the name with either separator.
  if (text.size() <= base_text_.size() + 1 || text.compare(0, base_text_.size(), base_text_) != 0)
    return std::nullopt;
  const char separator = text[base_text_.size()];
  if (separator != '/' && separator != '\\') return std::nullopt;
  const std::string name = text.substr(base_text_.size() + 1);
  if (!PlainName(name)) return std::nullopt;
  return base_ / PathFromUtf8(name);
}

const char* PresetDirectory::Read(const PluginWChar* path, void* user) {
  return CallOrFail<const char*>(nullptr, [&]() -> const char* {
    const auto file = Self(user).Resolve(path);
    if (!file) return nullptr;
    std::lock_guard<std::mutex> lock(Self(user).mutex_);
    return ReadRegularFile(*file);
  });
}

void PresetDirectory::FreeText(const char* text, void*) { std::free(const_cast<char*>(text)); }

int PresetDirectory::Write(const PluginWChar* path, const char* text, void* user) {
  return CallOrFail<int>(-1, [&]() -> int {
    const auto file = Self(user).Resolve(path);
    if (!file || !text) return -1;
    std::lock_guard<std::mutex> lock(Self(user).mutex_);
    return WriteNewFile(*file, text, Self(user).write_bytes_) ? 0 : -1;
  });
}

int PresetDirectory::Exists(const PluginWChar* path, void* user) {
  return CallOrFail<int>(1, [&]() -> int {
    const auto file = Self(user).Resolve(path);
    // Anything at the name, a link, a FIFO or a directory included, takes the name: the
    // plug-in must not write over what it does not know.
    std::error_code ec;
    return file && fs::symlink_status(*file, ec).type() != fs::file_type::not_found && !ec ? 0 : 1;
  });
}

const PluginWChar* const* PresetDirectory::List(void* user) {
  return CallOrFail<const PluginWChar* const*>(nullptr, [&]() -> const PluginWChar* const* {
    std::vector<PluginWString> names;
    {
      std::lock_guard<std::mutex> lock(Self(user).mutex_);
      // increment(ec): a range-for's ++ throws when reading the folder fails midway, and
      // nothing may be thrown back into the plug-in.
      std::error_code ec;
      for (fs::directory_iterator it(Self(user).base_, ec), end; !ec && it != end; it.increment(ec))
        if (std::error_code unread; it->is_regular_file(unread))
          names.push_back(Utf16FromUtf8(Utf8FromPath(it->path().filename())));
    }
    auto** list = static_cast<PluginWChar**>(std::calloc(names.size() + 1, sizeof(PluginWChar*)));
    if (!list) return nullptr;
    for (std::size_t i = 0; i < names.size(); ++i) {
      const std::size_t bytes = (names[i].size() + 1) * sizeof(PluginWChar);
      list[i] = static_cast<PluginWChar*>(std::malloc(bytes));
      if (list[i]) std::memcpy(list[i], names[i].c_str(), bytes);
      else break;  // the list ends early rather than failing as a whole
    }
    return list;
  });
}

void PresetDirectory::FreeList(const PluginWChar* const* list, void*) {
  if (!list) return;
  for (std::size_t i = 0; list[i]; ++i) std::free(const_cast<PluginWChar*>(list[i]));
  std::free(const_cast<PluginWChar**>(list));
}

int PresetDirectory::Remove(const PluginWChar* path, void* user) {
  return CallOrFail<int>(-1, [&]() -> int {
    const auto file = Self(user).Resolve(path);
    if (!file) return -1;
    std::lock_guard<std::mutex> lock(Self(user).mutex_);
    std::error_code ec;
    return fs::remove(*file, ec) ? 0 : -1;
  });
}

int PresetDirectory::Rename(const PluginWChar* from, const PluginWChar* to, void* user) {
  return CallOrFail<int>(-1, [&]() -> int {
    const auto source = Self(user).Resolve(from);
    const auto target = Self(user).Resolve(to);
    if (!source || !target) return -1;
    std::lock_guard<std::mutex> lock(Self(user).mutex_);
    std::error_code ec;
    fs::rename(*source, *target, ec);  // replaces an existing target
    return ec ? -1 : 0;
  });
}
