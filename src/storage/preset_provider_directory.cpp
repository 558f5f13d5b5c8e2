#include "storage/preset_provider_directory.h"

#include <cerrno>
#include <streambuf>
#include <string>
#include <system_error>

#include "log/log.h"
#include "storage/storage_name.h"

namespace {

// Buffers what is written and hands it to the file in pieces of the buffer's size.
class CFileWriteBuffer : public std::streambuf {
 public:
  CFileWriteBuffer(IStorageFiles& files, int fd) : files_(files), fd_(fd) {
    setp(buffer_, buffer_ + sizeof buffer_);
  }
  int Error() const { return error_; }

 protected:
  int_type overflow(int_type c) override {
    if (!Drain()) return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      *pptr() = traits_type::to_char_type(c);
      pbump(1);
    }
    return traits_type::not_eof(c);
  }
  int sync() override { return Drain() ? 0 : -1; }

 private:
  bool Drain() {
    if (error_ != 0) return false;
    const std::size_t count = static_cast<std::size_t>(pptr() - pbase());
    if (count > 0) error_ = files_.Write(fd_, pbase(), count);
    setp(buffer_, buffer_ + sizeof buffer_);
    return error_ == 0;
  }

  IStorageFiles& files_;
  int fd_;
  int error_ = 0;
  char buffer_[1024];
};

class CDirectoryWriteStream final : public CPreset_OutputStream {
 public:
  CDirectoryWriteStream(IStorageFiles& files, int fd)
      : CPreset_OutputStream(nullptr), files_(files), fd_(fd), buffer_(files, fd) {
    rdbuf(&buffer_);
  }
  ~CDirectoryWriteStream() override { FinishQuietly(); }

 protected:
  // Flush, sync and close, each checked: a text that did not reach the disk whole must
  // never be renamed over a good file.
  int DoFinish() override {
    flush();
    int error = buffer_.Error();
    if (error == 0 && fail()) error = EIO;
    if (error == 0) error = files_.Sync(fd_);
    const int closed = files_.Close(fd_);
    return error != 0 ? error : closed;
  }

 private:
  IStorageFiles& files_;
  int fd_;
  CFileWriteBuffer buffer_;
};

// What an open that follows no link found at the name, for the codes that mean "not a
// regular file".
const char* NotRegularFile(int code) {
  switch (code) {
    case ELOOP:
      return "a link";
    case EISDIR:
      return "a directory";
    case ENXIO:
      return "a FIFO, socket or device";
    default:
      return nullptr;
  }
}

// The same in words for an open that follows a link at the name; `link` says whether a
// link sits there. Empty when there is nothing to say (no entry at all).
std::string FoundThroughLink(int code, bool link) {
  switch (code) {
    case ENOENT:
      return link ? "a link to a file that does not exist" : "";
    case ELOOP:
      return "a link that never reaches a file (a loop of links)";
    case EISDIR:
    case ENXIO:
      return std::string(link ? "a link to " : "") + NotRegularFile(code) + ", not a regular file";
    default:
      return "";
  }
}

// Codes of a directory sync that no retry changes: the directory may not be opened, or
// the file system cannot sync a directory at all.
bool NeverSyncs(int code) {
  return code == EACCES || code == EPERM || code == EINVAL || code == ENOTSUP ||
         code == EOPNOTSUPP || code == ENOSYS;
}

std::error_code Code(int code) { return std::error_code(code, std::generic_category()); }

std::string CodeText(int code) {
  return std::to_string(code) + ": " + std::error_code(code, std::generic_category()).message();
}

// Whether the directory itself is missing, in the sense of the readiness check: a
// status that cannot be had counts as missing.
bool IsAbsent(const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  return !std::filesystem::status_known(status) ||
         status.type() == std::filesystem::file_type::not_found;
}

}  // namespace

CPreset_Provider_Directory::CPreset_Provider_Directory(IStorageFiles& files) : files_(files) {}

bool CPreset_Provider_Directory::IsReadOnly() { return not_ready_ || SharedReadOnly(); }

bool CPreset_Provider_Directory::IsReady() {
  if (ready_) return true;
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(directory_, error);
  const bool ready =
      std::filesystem::status_known(status) && status.type() == std::filesystem::file_type::directory;
  ready_ = ready;
  not_ready_ = !ready;
  return ready;
}

bool CPreset_Provider_Directory::Exists(const std::filesystem::path& name) {
  if (!CheckName(name, "Exists")) return false;
  // The name itself: a link that leads nowhere is still something at the name. A look
  // that fails (EIO, EACCES) tells nothing, and nothing may be written over what may be
  // a file: only "no such entry" is absent. Its code is kept for the caller's message.
  platform::NameKind kind;
  const int code = files_.Look(directory_ / name, kind);
  if (code != 0 && code != ENOENT) SetErrorCode(code);
  return code != ENOENT;
}

bool CPreset_Provider_Directory::Remove(const std::filesystem::path& name) {
  if (!CheckName(name, "Remove")) return false;
  std::error_code error;
  std::filesystem::remove(directory_ / name, error);
  return SetErrorFromCode(error);
}

bool CPreset_Provider_Directory::Rename(const std::filesystem::path& from,
                                        const std::filesystem::path& to) {
  if (!CheckName(from, "Rename") || !CheckName(to, "Rename")) return false;
  const std::filesystem::path old_path = directory_ / from;
  const std::filesystem::path new_path = directory_ / to;
  const int code = files_.Rename(old_path, new_path);
  if (code != 0) {
    const std::error_code error(code, std::generic_category());
    LOGM(LL_ERROR, "Rename ", PathToUtf8(old_path), " to ", PathToUtf8(new_path),
         " failed: ", code, ": ", error.message());
    return SetErrorFromCode(error);
  }
  // The file's data is on the disk already; its new name is only once the directory
  // is. The file is in place either way, so a failure here costs durability, not the
  // save.
  if (const int synced = SyncNames(); synced != 0) {
    LOGM(LL_WARN, "Rename ", PathToUtf8(old_path), " to ", PathToUtf8(new_path),
         ": the directory could not be synced: ", CodeText(synced));
  }
  return true;
}

bool CPreset_Provider_Directory::Link(const std::filesystem::path& from,
                                      const std::filesystem::path& to) {
  if (!CheckName(from, "Link") || !CheckName(to, "Link")) return false;
  return SetErrorFromCode(Code(files_.Link(directory_ / from, directory_ / to)));
}

bool CPreset_Provider_Directory::CopyLink(const std::filesystem::path& from,
                                          const std::filesystem::path& to) {
  if (!CheckName(from, "CopyLink") || !CheckName(to, "CopyLink")) return false;
  std::filesystem::path target;
  if (!SetErrorFromCode(Code(files_.ReadLink(directory_ / from, target)))) return false;
  return SetErrorFromCode(Code(files_.MakeLink(target, directory_ / to)));
}

bool CPreset_Provider_Directory::SameLink(const std::filesystem::path& a,
                                          const std::filesystem::path& b) {
  if (!CheckName(a, "SameLink") || !CheckName(b, "SameLink")) return false;
  std::filesystem::path first, second;
  return files_.ReadLink(directory_ / a, first) == 0 &&
         files_.ReadLink(directory_ / b, second) == 0 && first.native() == second.native();
}

std::unique_ptr<std::istream> CPreset_Provider_Directory::OpenRead(
    const std::filesystem::path& name) {
  return Read(name, "OpenRead", true);
}

std::unique_ptr<std::istream> CPreset_Provider_Directory::OpenReadNoFollow(
    const std::filesystem::path& name) {
  return Read(name, "OpenReadNoFollow", false);
}

std::unique_ptr<std::istream> CPreset_Provider_Directory::Read(const std::filesystem::path& name,
                                                               const char* operation,
                                                               bool through_link) {
  if (!CheckName(name, operation)) return nullptr;
  int error = 0;
  const std::filesystem::path path = directory_ / name;
  std::unique_ptr<std::istream> stream =
      through_link ? files_.OpenReadThroughLink(path, error) : files_.OpenRead(path, error);
  if (stream) return stream;
  SetErrorCode(error != 0 ? error : ENOENT);
  std::string what;
  if (!through_link) {
    if (const char* kind = NotRegularFile(error)) what = std::string(kind) + ", not a regular file";
  } else {
    // Whether a link sits at the name, to say in words what was found.
    bool link = false;
    if (error == ENOENT || error == EISDIR || error == ENXIO) {
      platform::NameKind kind;
      link = files_.Look(path, kind) == 0 && kind == platform::NameKind::kLink;
    }
    what = FoundThroughLink(error, link);
  }
  if (!what.empty()) LOGM(LL_WARN, "Not reading ", PathToUtf8(path), ": it is ", what);
  return nullptr;
}

std::unique_ptr<CPreset_OutputStream> CPreset_Provider_Directory::OpenWrite(
    const std::filesystem::path& name) {
  if (!CheckName(name, "OpenWrite")) return nullptr;
  const std::filesystem::path path = directory_ / name;
  // Whatever is at the name goes first, a link included: the new file is always a
  // file of our own, created here.
  std::error_code removed;
  std::filesystem::remove(path, removed);
  if (removed) {
    SetErrorFromCode(removed);
    return nullptr;
  }
  return CreateNew(path);
}

std::unique_ptr<CPreset_OutputStream> CPreset_Provider_Directory::OpenWriteNew(
    const std::filesystem::path& name) {
  if (!CheckName(name, "OpenWriteNew")) return nullptr;
  return CreateNew(directory_ / name);
}

std::unique_ptr<CPreset_OutputStream> CPreset_Provider_Directory::CreateNew(
    const std::filesystem::path& path) {
  int fd = -1;
  if (const int error = files_.CreateExclusive(path, fd); error != 0) {
    SetErrorCode(error);
    return nullptr;
  }
  return std::make_unique<CDirectoryWriteStream>(files_, fd);
}

FileRelation CPreset_Provider_Directory::Relate(const std::filesystem::path& a,
                                                const std::filesystem::path& b) {
  if (!CheckName(a, "Relate") || !CheckName(b, "Relate")) return FileRelation::kUnknown;
  platform::FileIdentity first, second;
  if (files_.Identify(directory_ / a, first) != 0 || files_.Identify(directory_ / b, second) != 0)
    return FileRelation::kUnknown;
  if (!platform::SameFile(first, second)) return FileRelation::kDifferent;
  // Two names of one file count two links; a file with one reached by both names was
  // reached through a link that was followed.
  return first.links >= 2 ? FileRelation::kSameFile : FileRelation::kThroughLink;
}

int CPreset_Provider_Directory::Way(const std::filesystem::path& name,
                                    std::vector<platform::FileIdentity>& way) {
  if (!CheckName(name, "Way")) return EINVAL;
  std::filesystem::path at = directory_ / name;
  for (int links = 0; links <= kMaxLinkHops; ++links) {
    platform::NameKind kind;
    platform::FileIdentity identity;
    int code = files_.Look(at, kind);
    if (code == 0) code = files_.Identify(at, identity);
    if (code == ENOENT || code == ENOTDIR) return 0;  // the way leads to nothing
    if (code != 0) return code;
    way.push_back(identity);
    if (kind != platform::NameKind::kLink) return 0;
    std::filesystem::path target;
    if (const int read = files_.ReadLink(at, target); read != 0) return read;
    at = target.is_absolute() ? target : at.parent_path() / target;
  }
  return 0;  // a loop of links: no file at the end
}

int CPreset_Provider_Directory::Identity(const std::filesystem::path& name,
                                         platform::FileIdentity& identity) {
  if (!CheckName(name, "Identity")) return EINVAL;
  return files_.Identify(directory_ / name, identity);
}

int CPreset_Provider_Directory::SyncNames() {
  const int code = files_.SyncDirectory(directory_);
  if (code == 0 || !NeverSyncs(code)) return code;
  if (!said_never_synced_) {
    said_never_synced_ = true;
    LOGM(LL_WARN, "The directory ", PathToUtf8(directory_), " cannot be synced (", CodeText(code),
         "): the names saved in it may not survive a power loss");
  }
  return 0;
}

std::vector<std::filesystem::path> CPreset_Provider_Directory::List() {
  std::vector<std::filesystem::path> names;
  std::error_code error;
  std::filesystem::directory_iterator it(
      directory_, std::filesystem::directory_options::skip_permission_denied, error);
  for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
    std::error_code type_error;
    if (it->is_regular_file(type_error) && !type_error) names.push_back(it->path().filename());
  }
  return names;
}

std::filesystem::path CPreset_Provider_Directory::BasePath() {
  return IsReady() ? directory_ : std::filesystem::path();
}

void CPreset_Provider_Directory::SetDirectory(const std::filesystem::path& directory) {
  directory_ = directory;
  ready_ = false;
}

bool OpenStateDirectory(CPreset_Provider_Directory& provider,
                        const std::filesystem::path& storage_path) {
  // The state file is looked for as the provider looks for it: anything at its name, a
  // link that leads nowhere or a name that cannot be looked at included, holds it.
  provider.SetDirectory(storage_path);
  if (!provider.Exists(DefaultStatePath())) {
    provider.SetDirectory(storage_path / "state");
    if (!provider.Exists(DefaultStatePath())) provider.SetDirectory(storage_path);
  }
  if (IsAbsent(provider.Directory()))
    LOGM(LL_ERROR, "State directory ", PathToUtf8(provider.Directory()),
         " does not exists, can not start");
  return provider.IsReady();
}
