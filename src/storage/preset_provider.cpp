/*
 * Supplies the default behaviour of a storage back end: a read-only store that holds nothing. A
 * back end replaces the operations it supports; OpenReadNoFollow and OpenWriteNew are built on
 * OpenRead, Exists and OpenWrite and follow those. Failures are shared through error_code_ and
 * detail_text_, which ErrorText turns into words. Success does not clear the code, so callers such
 * as SaveJSONFile set it to 0 before a step whose code they want to read.
 */
#include "storage/preset_provider.h"

#include <cerrno>

#include "log/log.h"
#include "platform/storage_file.h"
#include "storage/storage_name.h"

// Runs DoFinish once and keeps its result for later calls. The flag is set first, so a DoFinish
// that throws is not run a second time.
int CPreset_OutputStream::Finish() {
  if (!finished_) {
    finished_ = true;
    result_ = DoFinish();
  }
  return result_;
}

// The result is dropped here. SaveJSONFile therefore calls Finish itself and reads the code before
// it destroys the stream.
void CPreset_OutputStream::FinishQuietly() noexcept {
  try {
    Finish();
  } catch (...) {
    // Nothing may leave a destructor; a caller that needs the result finishes first.
  }
}

CPreset_Provider::~CPreset_Provider() = default;

// With this default SaveJSONFile stops with EROFS before it opens anything, so a back end that
// writes must replace this as well as OpenWrite.
bool CPreset_Provider::IsReadOnly() { return true; }

bool CPreset_Provider::IsReady() { return true; }

// SaveJSONFile looks for its temporary file after writing and fails with EIO when this says false,
// so a writable back end needs a real answer here.
bool CPreset_Provider::Exists(const std::filesystem::path&) { return false; }

bool CPreset_Provider::Remove(const std::filesystem::path&) { return false; }

// Sets no code; SaveJSONFile reports EIO when a rename fails with the code still 0.
bool CPreset_Provider::Rename(const std::filesystem::path&, const std::filesystem::path&) {
  return false;
}

// Unlike Rename, this leaves ENOTSUP, so a caller can tell a back end without links from a link
// that failed.
bool CPreset_Provider::Link(const std::filesystem::path&, const std::filesystem::path&) {
  error_code_ = ENOTSUP;
  return false;
}

bool CPreset_Provider::CopyLink(const std::filesystem::path&, const std::filesystem::path&) {
  error_code_ = ENOTSUP;
  return false;
}

bool CPreset_Provider::SameLink(const std::filesystem::path&, const std::filesystem::path&) {
  return false;
}

// ENOENT makes this look like a missing file, which LoadJSONFile does not retry outside a
// container.
std::unique_ptr<std::istream> CPreset_Provider::OpenRead(const std::filesystem::path&) {
  error_code_ = ENOENT;
  return nullptr;
}

// Follows whatever OpenRead follows; a back end whose names can be links has to replace it to keep
// the promise of the name.
std::unique_ptr<std::istream> CPreset_Provider::OpenReadNoFollow(const std::filesystem::path& name) {
  return OpenRead(name);
}

std::unique_ptr<CPreset_OutputStream> CPreset_Provider::OpenWrite(const std::filesystem::path&) {
  error_code_ = ENOENT;
  return nullptr;
}

// EEXIST is the one code on which CreateTemporary tries a fresh name; after another failure it
// gives up at once.
std::unique_ptr<CPreset_OutputStream> CPreset_Provider::OpenWriteNew(
    const std::filesystem::path& name) {
  if (Exists(name)) {
    error_code_ = EEXIST;
    return nullptr;
  }
  return OpenWrite(name);
}

// Says that nothing is known, which is not the same as saying that the two names are different
// files.
FileRelation CPreset_Provider::Relate(const std::filesystem::path&, const std::filesystem::path&) {
  return FileRelation::kUnknown;
}

// The code is returned, not stored in error_code_, and the vector stays as it was. Identity works
// the same way.
int CPreset_Provider::Way(const std::filesystem::path&, std::vector<platform::FileIdentity>&) {
  return ENOTSUP;
}

int CPreset_Provider::Identity(const std::filesystem::path&, platform::FileIdentity&) {
  return ENOTSUP;
}

int CPreset_Provider::SyncNames() { return 0; }

std::vector<std::filesystem::path> CPreset_Provider::List() { return {}; }

std::filesystem::path CPreset_Provider::BasePath() { return {}; }

// The detail text is used for the JSON codes only, so one left from an earlier parse does not show
// up in the message for a system error such as ENOENT.
std::string CPreset_Provider::ErrorText() const {
  switch (error_code_) {
    case kStorageEmptyFile:
      return "File is empty";
    case kStorageJsonError:
    case kStorageParseStopped:
    case kStorageTruncatedJson:
      return detail_text_.empty() ? "JSON Parsing error" : detail_text_;
    default:
      return platform::ErrorCodeText(error_code_);
  }
}

// Returns true for no error and then leaves an earlier code in place. Only the number is kept, not
// its category, and ErrorText later reads it as a system error code.
bool CPreset_Provider::SetErrorFromCode(const std::error_code& error) {
  if (!error) return true;
  error_code_ = error.value();
  return false;
}

// A refusal leaves EINVAL and a log line; `operation` serves only as the wording of that line. An
// accepted name leaves the error code untouched.
bool CPreset_Provider::CheckName(const std::filesystem::path& name, const char* operation) {
  if (IsPlainFileName(name)) return true;
  error_code_ = EINVAL;
  LOGM(LL_ERROR, "Storage ", operation, ": refused the name '", PathToUtf8(name),
       "': only a plain file name is allowed");
  return false;
}
