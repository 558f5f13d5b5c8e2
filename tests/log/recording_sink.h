// A sink that keeps a copy of every record it receives, for tests that look at
// records rather than host lines.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "log/log_record.h"

struct RecordCopy {
  LogTime time;
  LogLevel level;
  std::uint32_t threadId;
  const void* object;
  long long line;
  std::string function;
  std::wstring message;
};

class RecordingSink : public ILogSink {
 public:
  void Write(const CLogRecord& record) override {
    RecordCopy copy{*record.GetTime(),  record.GetLevel(), record.GetThreadId(),
                    record.GetThis(),   record.GetLine(),  record.GetFunctionName(),
                    record.GetMessage()};
    std::lock_guard<std::mutex> lock(mutex_);
    records_.push_back(std::move(copy));
  }
  std::vector<RecordCopy> Records() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return records_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<RecordCopy> records_;
};
