#include "log/log_file_sink.h"

#include "log/log_format.h"
#include "text/utf8.h"

CRotatingLogFileSink::CRotatingLogFileSink(std::filesystem::path basePath, std::wstring extension,
                                           std::int64_t sizeLimit, int fileCount,
                                           CLogFileSystem& files)
    : files_(files),
      sizeLimit_(sizeLimit),
      fileCount_(fileCount),
      extension_(std::move(extension)),
      basePath_(std::move(basePath)) {}

CRotatingLogFileSink::~CRotatingLogFileSink() {
  if (fd_ != -1) files_.Close(fd_);
}

std::filesystem::path CRotatingLogFileSink::MakeLogFilePath(int number) const {
  return MakePath(number > 0 ? std::to_string(number) : std::string());
}

std::filesystem::path CRotatingLogFileSink::PendingPath() const { return MakePath("rotating"); }

std::filesystem::path CRotatingLogFileSink::MakePath(const std::string& middle) const {
  std::filesystem::path path = basePath_;
  if (!middle.empty()) path += "." + middle;
  if (!extension_.empty()) path += L"." + extension_;
  return path;
}

void CRotatingLogFileSink::Write(const CLogRecord& record) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  if (reopen_) {
    Open();
    reopen_ = false;
  } else if (fileCount_ > 0 && currentSize_ > sizeLimit_ && currentSize_ != -1) {
    Rotate();
  }
  const std::string bytes = WideToMultiByte(FormatLine(record), 65001);
  if (fd_ == -1) return;
  const std::int64_t written = files_.Write(fd_, bytes.data(), bytes.size());
  if (written > 0) currentSize_ += written;
}

void CRotatingLogFileSink::Open() {
  fd_ = files_.OpenForAppend(MakeLogFilePath(0));
  if (fd_ == -1) {
    currentSize_ = -1;
    return;
  }
  currentSize_ = files_.SeekToEnd(fd_);
  if (currentSize_ != 0) return;
  const std::string header = WideToUtf8(Header());
  const std::int64_t written = files_.Write(fd_, header.data(), header.size());
  if (written > 0) currentSize_ += written;
}

// File 0 moves out of the way first, to a pending name. Only once it has moved are the
// archives shifted and the oldest deleted: a file 0 that cannot be moved (held open
// elsewhere, say) costs no archive, and the next rotation tries again. A pending file
// that could not take number 1 is placed before anything else happens.
void CRotatingLogFileSink::Rotate() {
  if (fd_ != -1) {
    files_.Close(fd_);
    fd_ = -1;
  }
  const std::filesystem::path first = MakeLogFilePath(0);
  if (fileCount_ == 1) {
    files_.Remove(first);
  } else if (files_.Exists(PendingPath())) {
    PlacePendingArchive();
  } else if (files_.RenameNoReplace(first, PendingPath())) {
    ShiftArchives();
    files_.RenameNoReplace(PendingPath(), MakeLogFilePath(1));
  }
  Open();
  reopen_ = false;
}

// Deletes the oldest archive and moves every other one up by one number.
void CRotatingLogFileSink::ShiftArchives() {
  files_.Remove(MakeLogFilePath(fileCount_ - 1));
  for (int i = fileCount_ - 2; i >= 1; --i)
    files_.RenameNoReplace(MakeLogFilePath(i), MakeLogFilePath(i + 1));
}

// Gives the pending file number 1, moving archives up only as far as the first free
// number, and deleting the oldest only when no number is free, so that an archive that
// cannot be moved costs at most one deletion however often this runs.
bool CRotatingLogFileSink::PlacePendingArchive() {
  const std::filesystem::path pending = PendingPath();
  if (files_.RenameNoReplace(pending, MakeLogFilePath(1))) return true;
  int free = 1;
  while (free < fileCount_ && files_.Exists(MakeLogFilePath(free))) ++free;
  if (free == fileCount_) {
    free = fileCount_ - 1;
    if (!files_.Remove(MakeLogFilePath(free))) return false;
  }
  for (int i = free - 1; i >= 1; --i)
    if (!files_.RenameNoReplace(MakeLogFilePath(i), MakeLogFilePath(i + 1))) return false;
  return files_.RenameNoReplace(pending, MakeLogFilePath(1));
}

std::wstring CLogFileSink::Header() const { return {}; }
std::wstring CLogFileSink::FormatLine(const CLogRecord& record) const {
  return FormatLogLine(record);
}

std::wstring CCsvLogFileSink::Header() const { return kCsvLogHeader; }
std::wstring CCsvLogFileSink::FormatLine(const CLogRecord& record) const {
  return FormatCsvLogLine(record);
}
