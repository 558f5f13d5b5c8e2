/*
 * Keeps each file as a string in a map keyed by name. A reader gets its own copy of the text,
 * while a writer collects text in its stream's buffer and replaces the entry only on finishing, so
 * until then readers see the old text. The write stream refers to the map entry itself, which must
 * stay in the map until the stream has finished.
 */
#include "storage/preset_provider_memory.h"

#include <cerrno>

CPreset_MemoryWriteStream::CPreset_MemoryWriteStream(std::string& entry)
    : CPreset_OutputStream(nullptr), buffer_(std::ios_base::out), entry_(entry) {
  // The base is constructed before buffer_ exists, so it starts with null; setting the buffer here
  // also clears the error state that null caused.
  rdbuf(&buffer_);
}

// Finishing must happen here: in the base destructor buffer_ would be gone and DoFinish would no
// longer reach this class.
CPreset_MemoryWriteStream::~CPreset_MemoryWriteStream() { FinishQuietly(); }

int CPreset_MemoryWriteStream::DoFinish() {
  entry_ = buffer_.str();
  return 0;
}

bool CPreset_Provider_Memory::IsReadOnly() { return SharedReadOnly(); }

bool CPreset_Provider_Memory::IsReady() { return true; }

bool CPreset_Provider_Memory::Exists(const std::filesystem::path& name) {
  return CheckName(name, "Exists") && entries_.contains(name);
}

bool CPreset_Provider_Memory::Remove(const std::filesystem::path& name) {
  return CheckName(name, "Remove") && entries_.erase(name) == 1;
}

bool CPreset_Provider_Memory::Rename(const std::filesystem::path& from,
                                     const std::filesystem::path& to) {
  if (!CheckName(from, "Rename") || !CheckName(to, "Rename")) return false;
  const auto old = entries_.find(from);
  if (old == entries_.end()) return false;
  // Without this return, the Remove below would delete the file just renamed onto itself.
  if (from == to) return true;
  std::string text = old->second;
  entries_[to] = std::move(text);
  return Remove(from);
}

std::unique_ptr<std::istream> CPreset_Provider_Memory::OpenRead(const std::filesystem::path& name) {
  if (!CheckName(name, "OpenRead")) return nullptr;
  const auto entry = entries_.find(name);
  if (entry == entries_.end()) {
    SetErrorCode(ENOENT);
    return nullptr;
  }
  return std::make_unique<std::istringstream>(entry->second);
}

std::unique_ptr<CPreset_OutputStream> CPreset_Provider_Memory::OpenWrite(
    const std::filesystem::path& name) {
  if (!CheckName(name, "OpenWrite")) return nullptr;
  return std::make_unique<CPreset_MemoryWriteStream>(entries_[name]);
}

std::vector<std::filesystem::path> CPreset_Provider_Memory::List() {
  std::vector<std::filesystem::path> names;
  names.reserve(entries_.size());
  for (const auto& entry : entries_) names.push_back(entry.first);
  return names;
}

std::filesystem::path CPreset_Provider_Memory::BasePath() { return {}; }
