// CPreset_Provider: the one way the plug-in reads and writes its state file.
//
// A provider offers a small file-like interface over named files of one storage: the
// host's preset manager (CPreset_Provider_Custom), a directory of the local file
// system (CPreset_Provider_Directory) or memory (CPreset_Provider_Memory). Names are
// bare file names (storage/storage_name.h); every operation refuses any other name
// with error code EINVAL and an ERROR line, so nothing leaves the storage.
//
// Error codes: 0 none, positive values in the C runtime's errno numbering, and the
// JSON codes below, which ReadJSONDocument records. Successful operations leave the
// code alone; ReadJSONDocument and SaveJSONFile clear it when they start.
//
// Threads: providers take no lock. Operations run wholly on the calling thread, and
// the error code is written by one operation and read back by its caller, so the users
// of a provider must not run two operations on it at the same time (the state storage
// serialises its own use with its storage mutex).
//
// Ownership: providers are held by shared ownership. A stream returned by OpenRead or
// OpenWrite belongs to the caller and must be destroyed before its provider.
#pragma once

#include <cstdint>
#include <filesystem>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <system_error>
#include <vector>

#include "platform/storage_file.h"

// Error codes of the JSON file functions.
inline constexpr int kStorageJsonError = -10;       // the text is not JSON
inline constexpr int kStorageEmptyFile = -11;       // the file is empty
inline constexpr int kStorageParseStopped = -12;    // parsing stopped, or an unspecific error
inline constexpr int kStorageTruncatedJson = -13;   // an error a cut-off file produces

// The write stream of every provider. What is written reaches the back end when the
// stream is finished: Finish says whether that worked, so a caller can refuse to go on
// with a text that did not arrive whole. A stream destroyed unfinished finishes
// itself and forgets the result.
class CPreset_OutputStream : public std::ostream {
 public:
  explicit CPreset_OutputStream(std::streambuf* buffer) : std::ostream(buffer) {}
  // [any-thread] Hands the text to the back end and closes the stream. Returns 0 or an
  // errno-numbered code. Only the first call does anything; later calls give its result.
  int Finish();
  bool IsFinished() const { return finished_; }

 protected:
  // The provider's own step; called at most once, by Finish.
  virtual int DoFinish() = 0;
  // Derived destructors call this first: finishes an unfinished stream, swallowing
  // every failure, since nothing may escape a destructor.
  void FinishQuietly() noexcept;

 private:
  bool finished_ = false;
  int result_ = 0;
};

// How many symbolic links Way follows, as many as a read of the file follows.
inline constexpr int kMaxLinkHops = 40;

// What a storage can tell of two of its names without reading the files.
enum class FileRelation {
  // It cannot tell: a storage without file identities, or a name it cannot look at.
  kUnknown,
  // Two different files.
  kDifferent,
  // One file with both names (hard links): each name keeps it when the other is replaced.
  kSameFile,
  // One file, yet with a single name: one of the two reaches the other's file through a
  // link that the file system follows without saying so (wine shows a POSIX symbolic
  // link so), and keeps nothing once that name is replaced.
  kThroughLink,
};

class CPreset_Provider {
 public:
  CPreset_Provider() = default;
  CPreset_Provider(const CPreset_Provider&) = delete;
  CPreset_Provider& operator=(const CPreset_Provider&) = delete;
  virtual ~CPreset_Provider();

  // The virtual operations, in slot order. All are [any-thread], one at a time.

  // Whether writes are refused. Interface body: true.
  virtual bool IsReadOnly();
  // Whether the storage can be used. Interface body: true.
  virtual bool IsReady();
  // Whether anything is at that name. A storage that looks and cannot tell (the look
  // failed) answers true: only "no such entry" is absent, so a file that may be there
  // is never written over as if it were not. Interface body: false.
  virtual bool Exists(const std::filesystem::path& name);
  // Removes the file; true when done. Interface body: false.
  virtual bool Remove(const std::filesystem::path& name);
  // Renames `from` to `to`, replacing `to`; true when done. Interface body: false.
  virtual bool Rename(const std::filesystem::path& from, const std::filesystem::path& to);
  // Gives the file `from` the second name `to` (a hard link: both names hold the same
  // file, and `from` stays); nothing may be at `to`. True when done. Interface body:
  // error code ENOTSUP and false, for storages without links.
  virtual bool Link(const std::filesystem::path& from, const std::filesystem::path& to);
  // Puts at `to` a new symbolic link that leads where the symbolic link at `from` leads
  // (same target text); nothing may be at `to` (EEXIST). True when done. EINVAL when no
  // link is at `from`. Interface body: error code ENOTSUP and false.
  virtual bool CopyLink(const std::filesystem::path& from, const std::filesystem::path& to);
  // Whether both names hold symbolic links with the same target text (so each leads
  // where the other does), looked at without following either. Interface body: false.
  virtual bool SameLink(const std::filesystem::path& a, const std::filesystem::path& b);
  // A stream over the file's text, owned by the caller, or null. A symbolic link at the
  // name is read through (a user may keep the state file elsewhere). Interface body:
  // error code ENOENT and null.
  virtual std::unique_ptr<std::istream> OpenRead(const std::filesystem::path& name);
  // Like OpenRead, but only a file that sits at the name itself is read: a symbolic link
  // there is never followed. For names the storage makes for itself. Interface body:
  // OpenRead, for storages that cannot tell a link (the host's preset manager decides).
  virtual std::unique_ptr<std::istream> OpenReadNoFollow(const std::filesystem::path& name);
  // A stream that writes the file, owned by the caller, or null. Interface body:
  // error code ENOENT and null.
  virtual std::unique_ptr<CPreset_OutputStream> OpenWrite(const std::filesystem::path& name);
  // Like OpenWrite, but for a new file only: when anything is at the name, error code
  // EEXIST and null, and what is there stays untouched. Interface body: an Exists test,
  // then OpenWrite, for storages that cannot create a file exclusively (a writer that
  // comes between the two is not seen).
  virtual std::unique_ptr<CPreset_OutputStream> OpenWriteNew(const std::filesystem::path& name);
  // How the files at `a` and `b` relate, looked at without reading them and without
  // following a link at either name. Interface body: kUnknown.
  virtual FileRelation Relate(const std::filesystem::path& a, const std::filesystem::path& b);
  // The places `name` passes through on its way to a file, each as the identity of what
  // sits there itself: the entry at the name and, while that is a symbolic link, the
  // place the link leads to, in turn, as a read follows them (at most kMaxLinkHops
  // links). The way ends at anything that is no link, where nothing is, or after the
  // last hop (a loop of links). Returns 0, or the code of a look that failed: the way
  // is then not known to its end, and `way` holds what was found. ENOTSUP where the
  // storage cannot follow its links by name or has no file identities (interface body).
  virtual int Way(const std::filesystem::path& name, std::vector<platform::FileIdentity>& way);
  // The identity of what sits at the name itself, a link not followed: 0, ENOENT when
  // nothing is there, or the code of a look that failed. Interface body: ENOTSUP.
  virtual int Identity(const std::filesystem::path& name, platform::FileIdentity& identity);
  // Puts the names made so far (by a link, a rename or a new file) on the disk, so that
  // they survive a power loss. Returns 0 or an errno-numbered code of a failure that may
  // pass; a storage that can never sync its names (one WARN line says so) answers 0.
  // Interface body: 0, for storages that keep their names themselves.
  virtual int SyncNames();
  // The files of the storage. Interface body: none.
  virtual std::vector<std::filesystem::path> List();
  // A directory to watch for changes, or an empty path. Interface body: empty.
  virtual std::filesystem::path BasePath();

  // Shared by all providers.
  void SetReadOnly(bool read_only) { read_only_ = read_only; }
  int LastErrorCode() const { return error_code_; }
  // -11 "File is empty"; -10, -12, -13: the detail text, or "JSON Parsing error" when
  // there is none; any other code: the C runtime's text for it.
  std::string ErrorText() const;

  // Written by the JSON file functions (and by providers for their own failures).
  void SetErrorCode(int code) { error_code_ = code; }
  void SetDetailText(std::string text) { detail_text_ = std::move(text); }
  const std::string& DetailText() const { return detail_text_; }
  // A file-system error: none gives true and changes nothing; otherwise records its
  // value as the error code and gives false.
  bool SetErrorFromCode(const std::error_code& error);

 protected:
  bool SharedReadOnly() const { return read_only_; }
  // When `name` is not a plain file name: error code EINVAL, an ERROR line naming the
  // operation and the name, and false.
  bool CheckName(const std::filesystem::path& name, const char* operation);

 private:
  bool read_only_ = false;
  int error_code_ = 0;
  std::string detail_text_;
};
