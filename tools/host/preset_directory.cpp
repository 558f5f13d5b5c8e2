#include "preset_directory.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "no_throw.h"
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

}  // namespace

PresetDirectory::PresetDirectory(const std::string& directory)
    : base_(fs::absolute(PathFromUtf8(directory)).lexically_normal()) {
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
    std::ifstream in(*file, std::ios::binary);
    if (!in) return nullptr;
    std::ostringstream content;
    content << in.rdbuf();
    const std::string text = content.str();
    char* copy = static_cast<char*>(std::malloc(text.size() + 1));
    if (!copy) return nullptr;
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
  });
}

void PresetDirectory::FreeText(const char* text, void*) { std::free(const_cast<char*>(text)); }

int PresetDirectory::Write(const PluginWChar* path, const char* text, void* user) {
  return CallOrFail<int>(-1, [&]() -> int {
    const auto file = Self(user).Resolve(path);
    if (!file || !text) return -1;
    std::lock_guard<std::mutex> lock(Self(user).mutex_);
    std::ofstream out(*file, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    return out ? 0 : -1;
  });
}

int PresetDirectory::Exists(const PluginWChar* path, void* user) {
  return CallOrFail<int>(1, [&]() -> int {
    const auto file = Self(user).Resolve(path);
    std::error_code ec;
    return file && fs::is_regular_file(*file, ec) ? 0 : 1;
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
