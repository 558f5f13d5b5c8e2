#include "support/faulty_storage_files.h"

int FaultyStorageFiles::CreateExclusive(const std::filesystem::path& path, int& fd) {
  if (fail == Step::Open) return error;
  return PlatformStorageFiles().CreateExclusive(path, fd);
}

int FaultyStorageFiles::Write(int fd, const char* data, std::size_t count) {
  ++writes;
  // A failing write may still have put part of the text in the file.
  if (fail == Step::Write && writes == fail_write) {
    PlatformStorageFiles().Write(fd, data, count / 2);
    return error;
  }
  return PlatformStorageFiles().Write(fd, data, count);
}

int FaultyStorageFiles::Sync(int fd) {
  ++syncs;
  if (fail == Step::Sync) return error;
  return PlatformStorageFiles().Sync(fd);
}

int FaultyStorageFiles::Close(int fd) {
  const int closed = PlatformStorageFiles().Close(fd);
  return fail == Step::Close ? error : closed;
}

int FaultyStorageFiles::Rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (fail == Step::Rename) return error;
  return PlatformStorageFiles().Rename(from, to);
}

std::unique_ptr<std::istream> FaultyStorageFiles::OpenRead(const std::filesystem::path& path,
                                                           int& code) {
  if (read_error != 0) {
    code = read_error;
    return nullptr;
  }
  return PlatformStorageFiles().OpenRead(path, code);
}
