// CPreset_Provider_Directory: files in one directory of the local file system.
//
// The provider is ready once its directory has been found (and stays ready); until
// then it counts as read-only. Writing goes through a new file that is created
// exclusively (a link planted at the name is removed, never followed) and, when the
// stream is finished, flushed, put on the disk and closed, each step checked. Reading
// opens regular files only and never waits on a FIFO, so nothing a user or another
// program puts in the folder can hang the storage. OpenRead follows a symbolic link at
// the name (a user may keep the state file elsewhere and link it in); OpenReadNoFollow,
// for the names the storage makes itself, never does, so no link can pass off another
// file as one of its own.
#pragma once

#include "storage/preset_provider.h"
#include "storage/storage_files.h"

class CPreset_Provider_Directory : public CPreset_Provider {
 public:
  // [any-thread] `files` (not owned; must outlive the provider) is the file system
  // seam; tests pass one that fails chosen steps.
  explicit CPreset_Provider_Directory(IStorageFiles& files = PlatformStorageFiles());

  // The not-ready flag, else the shared flag.
  bool IsReadOnly() override;
  // The readiness check: true once the directory was found; a provider that is not
  // ready looks again at every call.
  bool IsReady() override;
  // Anything at the name itself, a link that leads nowhere included; a look that fails
  // (EIO, EACCES) also answers true, and records its code: only "no such entry" is
  // absent.
  bool Exists(const std::filesystem::path& name) override;
  // True when removed or missing; a file-system error records its code.
  bool Remove(const std::filesystem::path& name) override;
  // Replaces a file at `to`; a failure logs an ERROR line and records its code. The
  // new name is then put on the disk; when that fails, a WARN line says so and the
  // rename still counts as done.
  bool Rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
  // A hard link; fails with the system's code (recorded, not logged) where the file
  // system has none. A symbolic link at `from` gets the second name itself (POSIX;
  // Windows links the file it leads to).
  bool Link(const std::filesystem::path& from, const std::filesystem::path& to) override;
  // A new symbolic link with the same target text; the system's code (recorded, not
  // logged) where none can be made (EPERM, ENOTSUP; always ENOTSUP on Windows).
  bool CopyLink(const std::filesystem::path& from, const std::filesystem::path& to) override;
  bool SameLink(const std::filesystem::path& a, const std::filesystem::path& b) override;
  // A regular file at the name, or the one a symbolic link there leads to. Failure: the
  // errno of the open as error code, null. Anything else is not opened: a directory
  // (EISDIR), a FIFO, socket or device (ENXIO), each also through a link, a link that
  // leads nowhere (ENOENT) or round in a loop (ELOOP); each with a WARN line "Not
  // reading <path>: it is <what>" that says in words what sits at the name ("a link to
  // a FIFO, socket or device, not a regular file", "a link to a file that does not
  // exist", ...).
  std::unique_ptr<std::istream> OpenRead(const std::filesystem::path& name) override;
  // A regular file at the name itself only: a link there is not followed (ELOOP), a
  // directory (EISDIR), a FIFO, socket or device (ENXIO) not opened, each with a WARN
  // line "Not reading <path>: it is <what>, not a regular file".
  std::unique_ptr<std::istream> OpenReadNoFollow(const std::filesystem::path& name) override;
  // Removes what is at the name, then creates the file exclusively. Failure: the
  // errno as error code, null.
  std::unique_ptr<CPreset_OutputStream> OpenWrite(const std::filesystem::path& name) override;
  // Creates the file exclusively, removing nothing: EEXIST when anything is at the name.
  std::unique_ptr<CPreset_OutputStream> OpenWriteNew(const std::filesystem::path& name) override;
  // Both names' identities, links not followed (no read right needed).
  FileRelation Relate(const std::filesystem::path& a, const std::filesystem::path& b) override;
  // Follows the links with the file layer (Look, Identify, ReadLink), a relative target
  // from the folder of the link that holds it. A place where nothing is (ENOENT,
  // ENOTDIR) ends the way; a link whose target cannot be read here (Windows reads no
  // link targets) gives ENOTSUP, with the way up to that link.
  int Way(const std::filesystem::path& name, std::vector<platform::FileIdentity>& way) override;
  int Identity(const std::filesystem::path& name, platform::FileIdentity& identity) override;
  // Syncs the directory. A directory that can never be synced (it may not be opened:
  // EACCES, EPERM; the file system syncs no directories: EINVAL, ENOTSUP, ENOSYS) gets
  // one WARN line for the provider's life and answers 0: refusing every save would cost
  // the user's settings and buy nothing. Any other failure (EIO) is returned.
  int SyncNames() override;
  // The regular files directly in the directory (links count by their target).
  std::vector<std::filesystem::path> List() override;
  // The directory when ready, else empty.
  std::filesystem::path BasePath() override;

  // [control-thread] Points the provider at `directory` and forgets its readiness.
  void SetDirectory(const std::filesystem::path& directory);
  const std::filesystem::path& Directory() const { return directory_; }

 private:
  std::unique_ptr<CPreset_OutputStream> CreateNew(const std::filesystem::path& path);
  // OpenRead (`through_link`) or OpenReadNoFollow; `operation` names it in a refusal.
  std::unique_ptr<std::istream> Read(const std::filesystem::path& name, const char* operation,
                                     bool through_link);

  IStorageFiles& files_;
  std::filesystem::path directory_;
  bool ready_ = false;
  bool not_ready_ = true;
  bool said_never_synced_ = false;
};

// [control-thread] Points `provider` at `storage_path`, or at its subdirectory "state"
// when only that one holds the default state file (anything at the name holds it, as
// the provider's Exists says); logs ERROR "State directory <dir>
// does not exists, can not start" when the directory is missing. Returns IsReady.
bool OpenStateDirectory(CPreset_Provider_Directory& provider,
                        const std::filesystem::path& storage_path);
