// The sink that hands records to the host's log function, behind the calling thread's
// log context. It is the main logger's only sink.
#pragma once

#include <cstdint>
#include <mutex>

#include "log/log_record.h"

// The host's log function: the record's level unchanged and a NUL-terminated UTF-8
// text that is valid only during the call.
using HostLogCallback = void (*)(std::int32_t level, const char* text);

class CHostLogSink final : public ILogSink {
 public:
  // [any-thread] The one sink of the process; it lives from library load to exit.
  static CHostLogSink& Instance();

  // [any-thread] Sends the message, prefixed with the thread's log context unless it
  // begins with it already, to the host. Calls into the host are serialised; the host
  // must not log through the plug-in from inside its log function. Without a callback
  // the record is dropped.
  void Write(const CLogRecord& record) override;

  // [control-thread] Installs the host's log function. The same callback again changes
  // nothing; null silences the sink. A new non-null callback creates the main logger
  // with `level` when it is missing, makes this sink its only sink and starts the
  // asynchronous logger when the ring is not ready.
  void SetCallback(HostLogCallback callback, LogLevel level);

 private:
  std::mutex mutex_;
  HostLogCallback callback_ = nullptr;
};
