/*
 * Puts a test's faults in front of the real storage calls. Apart from Look, an operation first
 * goes through Enter, which logs it, may throw the kill and runs the test's hook. Only then are
 * the failure settings checked, and what passes them goes on to PlatformStorageFiles(). As the
 * hook runs before those checks, it can still change them for the step under way.
 */
#include "support/faulty_storage_files.h"

void FaultyStorageFiles::Enter(const char* step, const std::filesystem::path& path) {
  trace.emplace_back(step);
  // The step is already in the trace, so the size is its number. With kill_at = 3, open and write
  // run, the sync throws, and `killed` makes later steps throw even if kill_at is reset.
  if (kill_at != 0 && static_cast<int>(trace.size()) >= kill_at) killed = true;
  if (killed) throw Killed{};
  if (before_step) before_step(step, path);
}

bool FaultyStorageFiles::Fails(Step step, const std::filesystem::path& path) const {
  // Steps on a descriptor pass no path, so with fail_at set, Write, Sync and Close never match and
  // go on to the real call.
  return fail == step && (fail_at.empty() || path == fail_at);
}

int FaultyStorageFiles::CreateExclusive(const std::filesystem::path& path, int& fd) {
  Enter("open", path);
  if (Fails(Step::Open, path)) return error;
  return PlatformStorageFiles().CreateExclusive(path, fd);
}

int FaultyStorageFiles::Write(int fd, const char* data, std::size_t count) {
  Enter("write");
  ++writes;
  // A failing write may still have put part of the text in the file.
  if (Fails(Step::Write) && writes == fail_write) {
    // Half is rounded down: of 5 bytes, 2 are handed on. The result is dropped, as the caller gets
    // `error` either way.
    PlatformStorageFiles().Write(fd, data, count / 2);
    return error;
  }
  return PlatformStorageFiles().Write(fd, data, count);
}

int FaultyStorageFiles::Sync(int fd) {
  Enter("sync");
  ++syncs;
  if (Fails(Step::Sync)) return error;
  return PlatformStorageFiles().Sync(fd);
}

int FaultyStorageFiles::Close(int fd) {
  try {
    Enter("close");
  } catch (const Killed&) {
    PlatformStorageFiles().Close(fd);  // a dead process's files are closed by the system
    throw;
  }
  // Closed for real before a failure is reported, so a failing Close does not keep the descriptor
  // open.
  const int closed = PlatformStorageFiles().Close(fd);
  return Fails(Step::Close) ? error : closed;
}

int FaultyStorageFiles::Rename(const std::filesystem::path& from, const std::filesystem::path& to) {
  Enter("rename", to);
  if (Fails(Step::Rename, to)) return error;
  return PlatformStorageFiles().Rename(from, to);
}

int FaultyStorageFiles::Link(const std::filesystem::path& existing, const std::filesystem::path& link) {
  Enter("link", link);
  if (Fails(Step::Link, link)) return error;
  return PlatformStorageFiles().Link(existing, link);
}

int FaultyStorageFiles::SyncDirectory(const std::filesystem::path& directory) {
  Enter("sync-dir", directory);
  if (Fails(Step::SyncDirectory, directory)) return error;
  return PlatformStorageFiles().SyncDirectory(directory);
}

std::unique_ptr<std::istream> FaultyStorageFiles::OpenRead(const std::filesystem::path& path,
                                                           int& code) {
  Enter("read", path);
  if (read_error != 0) {
    code = read_error;
    return nullptr;
  }
  return PlatformStorageFiles().OpenRead(Reached(path), code);
}

std::unique_ptr<std::istream> FaultyStorageFiles::OpenReadThroughLink(
    const std::filesystem::path& path, int& code) {
  Enter("read", path);
  if (read_error != 0) {
    code = read_error;
    return nullptr;
  }
  return PlatformStorageFiles().OpenReadThroughLink(Reached(path), code);
}

int FaultyStorageFiles::Look(const std::filesystem::path& path, platform::NameKind& kind) {
  if (Fails(Step::Look, path)) return error;
  return PlatformStorageFiles().Look(path, kind);
}

int FaultyStorageFiles::ReadLink(const std::filesystem::path& path, std::filesystem::path& target) {
  Enter("readlink", path);
  return PlatformStorageFiles().ReadLink(path, target);
}

int FaultyStorageFiles::MakeLink(const std::filesystem::path& target,
                                 const std::filesystem::path& link) {
  Enter("symlink", link);
  if (symlink_error != 0) return symlink_error;
  return PlatformStorageFiles().MakeLink(target, link);
}

int FaultyStorageFiles::Identify(const std::filesystem::path& path,
                                 platform::FileIdentity& identity) {
  Enter("identify", path);
  return PlatformStorageFiles().Identify(Reached(path), identity);
}

const std::filesystem::path& FaultyStorageFiles::Reached(const std::filesystem::path& path) const {
  // Looked up once only: with a to b and b to c, a reaches b. The result refers to the argument or
  // the map's entry and must not outlive it.
  const auto found = seen_as.find(path);
  return found == seen_as.end() ? path : found->second;
}
