// Log sinks that append each record as one line to a log file and keep a fixed number
// of older files, rotating when the current file has grown beyond a size limit.
//
// Files: <base>.<ext> (file 0, being written), <base>.1.<ext> ... <base>.<n-1>.<ext>
// (older lines at higher numbers); with an empty extension <base>, <base>.1, ...
// Every file begins with the UTF-8 byte order mark; a CSV file also with its header.
// A file can exceed the limit by one line: the size test comes before each write.
// A rotation moves file 0 aside first and touches the archives only when that worked,
// so a file 0 that cannot be moved costs no archive; it is tried again later.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>

#include "log/log_file_system.h"
#include "log/log_record.h"

class CRotatingLogFileSink : public ILogSink {
 public:
  // [control-thread] Opens nothing yet: the first Write opens file 0. `fileCount` is
  // the number of files kept, file 0 included; 0 or less never rotates.
  CRotatingLogFileSink(std::filesystem::path basePath, std::wstring extension,
                       std::int64_t sizeLimit, int fileCount,
                       CLogFileSystem& files = CLogFileSystem::Real());
  // [control-thread] Closes the file. No Write may be running.
  ~CRotatingLogFileSink() override;
  CRotatingLogFileSink(const CRotatingLogFileSink&) = delete;
  CRotatingLogFileSink& operator=(const CRotatingLogFileSink&) = delete;

  // [any-thread] Opens or rotates when due, then appends the record's line. Lines from
  // different threads never interleave. Write failures lose the line silently.
  void Write(const CLogRecord& record) override;

  // [any-thread] The path of file `number`.
  std::filesystem::path MakeLogFilePath(int number) const;
  // [any-thread] Where file 0 waits during a rotation: <base>.rotating.<ext>.
  std::filesystem::path PendingPath() const;

 protected:
  // The text a new file begins with (after the byte order mark).
  virtual std::wstring Header() const = 0;
  // One record as one line, line end included.
  virtual std::wstring FormatLine(const CLogRecord& record) const = 0;

 private:
  std::filesystem::path MakePath(const std::string& middle) const;
  void Open();
  void Rotate();
  void ShiftArchives();
  bool PlacePendingArchive();

  std::recursive_mutex mutex_;
  CLogFileSystem& files_;
  int fd_ = -1;
  std::int64_t currentSize_ = -1;
  const std::int64_t sizeLimit_;
  const int fileCount_;
  const std::wstring extension_;
  const std::filesystem::path basePath_;
  bool reopen_ = true;
};

// Plain lines (FormatLogLine) under no header.
class CLogFileSink final : public CRotatingLogFileSink {
 public:
  using CRotatingLogFileSink::CRotatingLogFileSink;

 protected:
  std::wstring Header() const override;
  std::wstring FormatLine(const CLogRecord& record) const override;
};

// CSV lines (FormatCsvLogLine) under the CSV header.
class CCsvLogFileSink final : public CRotatingLogFileSink {
 public:
  using CRotatingLogFileSink::CRotatingLogFileSink;

 protected:
  std::wstring Header() const override;
  std::wstring FormatLine(const CLogRecord& record) const override;
};
