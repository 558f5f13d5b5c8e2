// One log record and the interface of everything that receives records.
#pragma once

#include <cstdint>
#include <sstream>
#include <string>

#include "log/log_level.h"

// The time of a record.
struct LogTime {
  std::int64_t seconds = 0;        // whole seconds since 1970-01-01 00:00:00 UTC
  std::uint32_t microseconds = 0;  // within the second, 0..999999
};

// One log record, built on the stack of the thread that logs and destroyed at the end
// of the statement. It belongs to that thread alone. The accessors are virtual so that
// other record kinds can present other storage (records taken out of the log ring).
class CLogRecord {
 public:
  // [any-thread] Takes the current time and the calling thread's id. `function` and
  // `signature` are NUL-terminated static texts, not owned.
  CLogRecord(LogLevel level, const char* function, long long line, const char* signature,
             const void* object);
  virtual ~CLogRecord() = default;
  CLogRecord(const CLogRecord&) = delete;
  CLogRecord& operator=(const CLogRecord&) = delete;

  // [any-thread] All pointers returned stay valid until the next call of the same
  // accessor or the record's destruction; the record owns them.
  virtual const LogTime* GetTime() const;
  virtual LogLevel GetLevel() const;
  virtual std::uint32_t GetThreadId() const;
  virtual const void* GetThis() const;
  virtual long long GetLine() const;
  // Copies the stream's current contents, so texts appended since the last call count.
  virtual const wchar_t* GetMessage() const;
  // The function name out of `function`: the text before the first "(", from just
  // after the last blank before it.
  virtual const char* GetFunctionName() const;
  virtual const char* GetFunctionSignature() const;

  LogTime time;
  LogLevel level;
  std::uint32_t threadId;
  const void* object;
  long long line;
  std::wostringstream stream;  // log statements append the message here
  const char* function;
  const char* signature;

 protected:
  // For records that present stored data: takes neither the time nor the thread id.
  struct NoCapture {};
  CLogRecord(NoCapture, LogLevel level);

  mutable std::string nameCache;
  mutable std::wstring messageCache;
};

// [any-thread] The function name of a compiler function text (see GetFunctionName).
std::string ExtractFunctionName(const char* function);

// Receives log records. A sink must not keep the record, or any pointer obtained from
// it, after Write returns.
class ILogSink {
 public:
  virtual ~ILogSink() = default;
  // [any-thread] unless the sink says otherwise.
  virtual void Write(const CLogRecord& record) = 0;
};
