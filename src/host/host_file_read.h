// CHostFileRead: the adapter over the host's asynchronous file reads (+0xc8 to +0xe0
// and +0x168 of the services table), and fileread_cb, through which a read completes.
#pragma once

#include <functional>
#include <string>

#include "plugqrnl/plugqrnl_abi.h"
#include "host/log_context_call.h"

// Called once per read with the success flag, the bytes read (any bytes, zeros too)
// and the host's message.
using FileReadCallback =
    std::function<void(bool ok, const std::string& data, const std::string& message)>;

class CHostFileRead {
 public:
  // [control-thread] Creates the host reader (+0xc8 with `handle`) when the host has
  // one; `name` is the log context of every completion. An entry that gives no reader
  // logs ERROR "Creating a host file reader failed".
  CHostFileRead(const HostServicesTable* table, void* handle, SharedName name);
  CHostFileRead(const CHostFileRead&) = delete;
  CHostFileRead& operator=(const CHostFileRead&) = delete;
  // [control-thread] Deletes the host reader (+0xd0) when there is one and the entry too.
  virtual ~CHostFileRead();

  // [any-thread] Reads the file at `path` (+0xd8). `callback` runs exactly once, under
  // the instance's log context: later on a host thread, or, when the host has no
  // reader, at once on the calling thread with (false, "", "unsupported host").
  virtual void Read(const std::string& path, FileReadCallback callback);
  // [any-thread] +0xe0 with both texts, when the host has a reader and +0xd8 and +0xe0.
  virtual void SetTexts(const std::string& first, const std::string& second);
  // [any-thread] +0x168 with the flag, when the host has a reader, the table's version
  // is 7 or more and the entry is present.
  virtual void SetFlag(bool flag);

  // [any-thread] Whether the host created a reader.
  bool HasHostObject() const { return reader_ != nullptr; }

 private:
  const HostServicesTable* table_;
  void* reader_ = nullptr;
  SharedName name_;
};

extern "C" {
// [host-thread] `context` is the FileReadCallback that Read put on the heap: calls it
// with (ok != 0, `length` bytes of `data` or nothing for null, `message` or "") and
// frees it, also when it throws. Logs ERROR "fileread_cb: ..." for anything thrown.
void fileread_cb(void* context, int ok, const void* data, size_t length, const char* message);
}
