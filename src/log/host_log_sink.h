// The sink that hands records to the host's log function, behind the calling thread's
// log context. It is the main logger's only sink.
#pragma once

#include <cstdint>
#include <mutex>

#include "log/log_record.h"
#include "platform/code_module.h"

// The host's log function: the record's level unchanged and a NUL-terminated UTF-8
// text that is valid only during the call.
using HostLogCallback = void (*)(std::int32_t level, const char* text);

// A host log function and the module that held it when the host connected it (base 0:
// none, the function lies in memory a runtime made). The caller owns the copy.
struct HostLogFunction {
  HostLogCallback callback = nullptr;
  platform::CodeModule module;
};

class CHostLogSink final : public ILogSink {
 public:
  // [any-thread] The one sink of the process; it lives from library load to the end of
  // the process and is never destroyed (platform/never_destroyed.h).
  static CHostLogSink& Instance();

  // [any-thread] Sends the message, prefixed with the thread's log context unless it
  // begins with it already, to the host. Calls into the host are serialised. Without a
  // callback (none installed, or the installed one parked) the record is dropped; so
  // is one written from inside the host's function on the thread it runs on (it called
  // into the plug-in, and that call logged): the function is never entered again on its
  // own thread. Once the process is ending (platform/process_end.h) every record is
  // dropped without a lock: a thread killed inside the host's function may hold it.
  void Write(const CLogRecord& record) override;

  // [control-thread] Installs the host's log function and notes the module it lies in
  // (platform/code_module.h), readying the loader's watch of it unless that is the
  // program (platform/module_stay.h). A parked function is dropped for good first, also
  // by null. The same callback again changes nothing; null silences the sink. A new
  // non-null callback creates the main logger with `level` when it is missing, makes this
  // sink its only sink and starts the asynchronous logger when the ring is not ready.
  //
  // This and the parking calls below wait for a line in delivery on another thread.
  // From inside the host's function, on the thread it was called on, they take effect
  // at once: the line in delivery ends with the function's own return, and no later
  // line reaches a function disconnected or parked here.
  void SetCallback(HostLogCallback callback, LogLevel level);

  // [control-thread] Sets the installed function aside and returns it: from now on the
  // sink calls no host function, as in a fresh load, until Resume brings it back.
  HostLogFunction Park();
  // [control-thread] Installs the parked function again, as SetCallback would with
  // `level`, when it is still `parked` (a host that connected one since wins).
  void Resume(HostLogCallback parked, LogLevel level);
  // [control-thread] Forgets the parked function for good.
  void DropParked();

 private:
  // With the mutex held: SetCallback's steps after the parked function is dropped.
  void Install(HostLogFunction function, LogLevel level);

  // Recursive, so that the host's function may connect, park or resume on its own
  // thread; `delivering_` keeps it from being entered again there.
  std::recursive_mutex mutex_;
  bool delivering_ = false;
  HostLogFunction installed_;
  HostLogFunction parked_;
};
