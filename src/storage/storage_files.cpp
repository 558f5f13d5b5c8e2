#include "storage/storage_files.h"

#include <cerrno>
#include <fstream>

#include "platform/storage_file.h"

IStorageFiles::~IStorageFiles() = default;

namespace {

class CPlatformStorageFiles final : public IStorageFiles {
 public:
  int CreateExclusive(const std::filesystem::path& path, int& fd) override {
    return platform::CreateFileExclusive(path, fd);
  }
  int Write(int fd, const char* data, std::size_t count) override {
    return platform::WriteAllBytes(fd, data, count);
  }
  int Sync(int fd) override { return platform::SyncFileToDisk(fd); }
  int Close(int fd) override { return platform::CloseFileChecked(fd); }
  int Rename(const std::filesystem::path& from, const std::filesystem::path& to) override {
    return platform::RenameReplacing(from, to);
  }
  int Link(const std::filesystem::path& existing, const std::filesystem::path& link) override {
    return platform::LinkFile(existing, link);
  }
  int SyncDirectory(const std::filesystem::path& directory) override {
    return platform::SyncDirectory(directory);
  }
  std::unique_ptr<std::istream> OpenRead(const std::filesystem::path& path, int& error) override {
    // Binary: the JSON reader takes carriage returns as white space, and a text-mode
    // read would end a Windows file at its first Ctrl-Z.
    errno = 0;
    auto stream = std::make_unique<std::ifstream>(path, std::ios_base::in | std::ios_base::binary);
    if (stream->is_open()) return stream;
    error = errno != 0 ? errno : ENOENT;
    return nullptr;
  }
};

}  // namespace

IStorageFiles& PlatformStorageFiles() {
  static CPlatformStorageFiles files;
  return files;
}
