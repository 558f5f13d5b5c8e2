// CPreset_Provider_Memory: files kept as texts in memory, for an instance without
// storage. Ready and writable from construction; its files end with it.
#pragma once

#include <map>
#include <sstream>

#include "storage/preset_provider.h"

class CPreset_Provider_Memory : public CPreset_Provider {
 public:
  CPreset_Provider_Memory() = default;

  bool IsReadOnly() override;
  bool IsReady() override;
  bool Exists(const std::filesystem::path& name) override;
  // False when there was no such file.
  bool Remove(const std::filesystem::path& name) override;
  // False when `from` does not exist; renaming a file onto itself keeps it.
  bool Rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
  // No such file: error code ENOENT and null.
  std::unique_ptr<std::istream> OpenRead(const std::filesystem::path& name) override;
  // Creates the file, empty, at once; the written text replaces its text when the
  // stream is finished.
  std::unique_ptr<CPreset_OutputStream> OpenWrite(const std::filesystem::path& name) override;
  // Every name, in name order.
  std::vector<std::filesystem::path> List() override;
  std::filesystem::path BasePath() override;

 private:
  std::map<std::filesystem::path, std::string> entries_;
};

// The Memory provider's write stream: the text replaces the entry's when finished.
class CPreset_MemoryWriteStream : public CPreset_OutputStream {
 public:
  explicit CPreset_MemoryWriteStream(std::string& entry);
  ~CPreset_MemoryWriteStream() override;

 protected:
  int DoFinish() override;

 private:
  std::stringbuf buffer_;
  std::string& entry_;
};
