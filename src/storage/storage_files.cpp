/*
 * Carries out the storage's file steps by handing each one to the platform layer, whose error
 * codes go back to the caller unchanged. Reading takes a longer path: an open call yields a
 * descriptor, and the stream built on it owns that descriptor and closes it when destroyed. Bytes
 * reach the reader through a buffer that refills itself from the platform's read call. One
 * implementation object, with no state of its own, serves the whole process.
 */
#include "storage/storage_files.h"

#include <cerrno>
#include <ios>
#include <istream>
#include <streambuf>
#include <system_error>

#include "platform/never_destroyed.h"

IStorageFiles::~IStorageFiles() = default;

namespace {

// Reads a descriptor it owns in pieces of its buffer.
class CFileReadBuffer final : public std::streambuf {
 public:
  explicit CFileReadBuffer(int fd) : fd_(fd) {}
  // The close code is dropped: the descriptor was only read from, so no written data depends on
  // it.
  ~CFileReadBuffer() override { platform::CloseFileChecked(fd_); }
  CFileReadBuffer(const CFileReadBuffer&) = delete;
  CFileReadBuffer& operator=(const CFileReadBuffer&) = delete;

 protected:
  // Runs when the stream has used up the buffer. A read that gets 100 bytes makes exactly those
  // 100 available, and the call after them reads again; zero bytes without an error is the end of
  // the file.
  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    std::size_t got = 0;
    if (const int error = platform::ReadBytes(fd_, buffer_, sizeof buffer_, got); error != 0) {
      // The stream turns what its buffer throws into its bad flag; the reader of the
      // state file takes the code from errno, as it does for a file stream.
      errno = error;
      throw std::ios_base::failure("read failed", std::error_code(error, std::generic_category()));
    }
    if (got == 0) return traits_type::eof();
    setg(buffer_, buffer_, buffer_ + got);
    return traits_type::to_int_type(*gptr());
  }

 private:
  int fd_;
  char buffer_[8192];
};

class CFileReadStream final : public std::istream {
 public:
  // The base is built before buffer_, so it starts without a buffer, which sets the bad flag.
  // rdbuf then attaches the finished buffer and clears that flag; without it every read would
  // fail.
  explicit CFileReadStream(int fd) : std::istream(nullptr), buffer_(fd) { rdbuf(&buffer_); }

 private:
  CFileReadBuffer buffer_;
};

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
  int ReadLink(const std::filesystem::path& path, std::filesystem::path& target) override {
    return platform::ReadSymbolicLink(path, target);
  }
  int MakeLink(const std::filesystem::path& target, const std::filesystem::path& link) override {
    return platform::MakeSymbolicLink(target, link);
  }
  std::unique_ptr<std::istream> OpenRead(const std::filesystem::path& path, int& error) override {
    int fd = -1;
    error = platform::OpenRegularFile(path, fd);
    return Stream(error, fd);
  }
  std::unique_ptr<std::istream> OpenReadThroughLink(const std::filesystem::path& path,
                                                    int& error) override {
    int fd = -1;
    error = platform::OpenRegularFileThroughLink(path, fd);
    return Stream(error, fd);
  }
  int Look(const std::filesystem::path& path, platform::NameKind& kind) override {
    return platform::LookAtName(path, kind);
  }
  int Identify(const std::filesystem::path& path, platform::FileIdentity& identity) override {
    return platform::IdentifyFile(path, identity);
  }

 private:
  // The bytes as stored: the JSON reader takes carriage returns as white space, and a
  // text-mode read would end a Windows file at its first Ctrl-Z.
  static std::unique_ptr<std::istream> Stream(int error, int fd) {
    // A failed open gives null; the caller's own `error` already holds the code.
    if (error != 0) return nullptr;
    return std::make_unique<CFileReadStream>(fd);
  }
};

}  // namespace

IStorageFiles& PlatformStorageFiles() {
  // Built on the first call; the language makes that safe when several threads arrive at once.
  static NeverDestroyed<CPlatformStorageFiles> files;
  return files.Get();
}
