// One log record and the interface of everything that receives records.
#pragma once

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "log/log_level.h"
#include "log/log_text.h"

// The time of a record.
struct LogTime {
  std::int64_t seconds = 0;        // whole seconds since 1970-01-01 00:00:00 UTC
  std::uint32_t microseconds = 0;  // within the second, 0..999999
};

// The message stream of a record, built at its first use: a wide string stream
// constructs a locale, which takes a lock when the process changed its global locale,
// so records that keep their text elsewhere (CAsyncLogRecord) never build one.
class CLogStream {
 public:
  // [any-thread] The stream, built on the first call.
  std::wostream& Get();
  template <typename T>
  std::wostream& operator<<(const T& value) {
    return Get() << value;
  }
  std::wostream& operator<<(std::ios_base& (*manip)(std::ios_base&)) { return Get() << manip; }
  // [any-thread] What was written so far; empty when the stream was never built.
  std::wstring_view View() const;

 private:
  std::optional<std::wostringstream> stream_;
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
  // [any-thread] The message in fixed storage, for records that keep it so
  // (CAsyncLogRecord); null for the others, whose message CopyMessage converts.
  virtual const CLogText* FixedMessage() const;
  // [any-thread] Writes the message into `out` (emptied first), cut at its capacity.
  // Allocates only where GetMessage does; never for a record with a FixedMessage.
  void CopyMessage(CLogText& out) const;

  LogTime time;
  LogLevel level;
  std::uint32_t threadId;
  const void* object;
  long long line;
  CLogStream stream;  // log statements append the message here
  const char* function;
  const char* signature;

 protected:
  // For records that present stored data: takes neither the time nor the thread id.
  struct NoCapture {};
  CLogRecord(NoCapture, LogLevel level);

  mutable std::string nameCache;
  mutable std::wstring messageCache;
};

// The record of an asynchronous log statement (LOGA): its message lives in fixed
// storage inside the record, so building it, filling it and copying it into the log
// ring take no heap memory and no lock. The message holds at most CLogText::kMaxBytes
// bytes of UTF-8; longer ones are cut at a character boundary.
class CAsyncLogRecord final : public CLogRecord {
 public:
  // [any-thread] Takes the current time and the calling thread's id; no function, no
  // signature, no object.
  CAsyncLogRecord(LogLevel level, long long line);

  // [any-thread] Where the statement appends its pieces.
  CLogTextWriter Writer() noexcept { return text_.Writer(); }
  // [any-thread] The wide form of the text (allocates: for sinks other than the ring).
  const wchar_t* GetMessage() const override;
  // [any-thread] Always "".
  const char* GetFunctionName() const override;
  // [any-thread] The text the statement wrote.
  const CLogText* FixedMessage() const override;

 private:
  CLogText text_;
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
