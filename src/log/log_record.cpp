/*
 * Captures what a log statement knows at the moment it runs and turns it into the forms that sinks
 * read. The constructors store time, thread and source position, and the message then gathers in
 * the stream or, for the asynchronous kind, in fixed text. Accessors that return converted text
 * rebuild a mutable cache on each call, so even const reads change the record. CopyMessage takes
 * fixed text directly and otherwise converts the wide message to UTF-8.
 */
#include "log/log_record.h"

#include <cstring>
#include <cwchar>

#include "platform/system_clock.h"
#include "platform/thread_id.h"
#include "text/utf8.h"

namespace {
constexpr std::size_t kInitialMessageCapacity = 120;

LogTime CurrentLogTime() {
  const std::uint64_t micros = platform::SystemTimeMicros();
  // Splits one reading, so both parts belong to the same instant: 5250000 gives 5 seconds and
  // 250000 microseconds.
  return LogTime{static_cast<std::int64_t>(micros / 1000000u),
                 static_cast<std::uint32_t>(micros % 1000000u)};
}
}  // namespace

CLogRecord::CLogRecord(LogLevel level, const char* function, long long line, const char* signature,
                       const void* object)
    : time(CurrentLogTime()),
      level(level),
      threadId(platform::CurrentThreadId()),
      object(object),
      line(line),
      function(function),
      signature(signature) {}

std::wostream& CLogStream::Get() {
  if (!stream_) {
    // Most messages fit here, so appending does not grow the buffer piece by piece.
    std::wstring buffer;
    buffer.reserve(kInitialMessageCapacity);
    stream_.emplace().str(std::move(buffer));
  }
  return *stream_;
}

std::wstring_view CLogStream::View() const { return stream_ ? stream_->view() : std::wstring_view(); }

CLogRecord::CLogRecord(NoCapture, LogLevel level)
    : level(level), threadId(0), object(nullptr), line(0), function(""), signature("") {}

const LogTime* CLogRecord::GetTime() const { return &time; }
LogLevel CLogRecord::GetLevel() const { return level; }
std::uint32_t CLogRecord::GetThreadId() const { return threadId; }
const void* CLogRecord::GetThis() const { return object; }
long long CLogRecord::GetLine() const { return line; }

const wchar_t* CLogRecord::GetMessage() const {
  messageCache.assign(stream.View());
  return messageCache.c_str();
}

const char* CLogRecord::GetFunctionName() const {
  nameCache = ExtractFunctionName(function);
  return nameCache.c_str();
}

const char* CLogRecord::GetFunctionSignature() const { return signature; }

const CLogText* CLogRecord::FixedMessage() const { return nullptr; }

void CLogRecord::CopyMessage(CLogText& out) const {
  if (const CLogText* fixed = FixedMessage()) {
    // The assignment carries the cut flag along, so `out` still tells that text was lost while the
    // record was filled.
    out = *fixed;
    return;
  }
  out.Clear();
  const wchar_t* message = GetMessage();
  // wcslen stops at the first NUL, so message text after an embedded NUL is not copied.
  if (message) out.Writer().AppendWide(message, std::wcslen(message));
}

CAsyncLogRecord::CAsyncLogRecord(LogLevel level, long long line)
    : CLogRecord(level, "", line, "", nullptr) {}

const wchar_t* CAsyncLogRecord::GetMessage() const {
  messageCache = Utf8ToWide(text_.View());
  return messageCache.c_str();
}

const char* CAsyncLogRecord::GetFunctionName() const { return ""; }

const CLogText* CAsyncLogRecord::FixedMessage() const { return &text_; }

std::string ExtractFunctionName(const char* function) {
  if (function == nullptr) return {};
  const char* paren = std::strchr(function, '(');
  if (paren == nullptr) return function;
  // Walks back from the parenthesis to the nearest blank: "void Foo::Bar(int)" gives "Foo::Bar".
  // Without a parenthesis the whole text is returned.
  const char* start = paren;
  while (start != function && start[-1] != ' ') --start;
  return std::string(start, paren);
}
