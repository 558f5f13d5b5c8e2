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
  // [any-thread] The one sink of the process; it lives from library load to the end of
  // the process and is never destroyed (log/never_destroyed.h).
  static CHostLogSink& Instance();

  // [any-thread] Sends the message, prefixed with the thread's log context unless it
  // begins with it already, to the host. Calls into the host are serialised; the host
  // must not log through the plug-in from inside its log function. Without a callback
  // (none installed, or the installed one parked) the record is dropped.
  void Write(const CLogRecord& record) override;

  // [control-thread] Installs the host's log function. A parked function is dropped
  // for good first, also by null. The same callback again changes nothing; null
  // silences the sink. A new non-null callback creates the main logger with `level`
  // when it is missing, makes this sink its only sink and starts the asynchronous
  // logger when the ring is not ready.
  void SetCallback(HostLogCallback callback, LogLevel level);

  // [control-thread] Sets the installed function aside: from now on the sink calls no
  // host function, as in a fresh load, until Resume brings it back.
  void Park();
  // [control-thread] Installs the parked function again, as SetCallback would with
  // `level`; nothing when none is parked (or it was dropped).
  void Resume(LogLevel level);
  // [control-thread] Forgets the parked function for good.
  void DropParked();

 private:
  // With the mutex held: SetCallback's steps after the parked function is dropped.
  void Install(HostLogCallback callback, LogLevel level);

  std::mutex mutex_;
  HostLogCallback callback_ = nullptr;
  HostLogCallback parked_ = nullptr;
};
