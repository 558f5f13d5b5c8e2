/*
 * Runs asynchronous file reads through the host. Read moves the wrapped callback to the heap and
 * passes its address as context; fileread_cb takes that pointer back, calls it and frees it, so a
 * completion does not use the CHostFileRead object itself. SetTexts and SetFlag act on the same
 * host reader and do nothing where the host lacks the support.
 */
#include "host/host_file_read.h"

#include <memory>
#include <utility>

#include "log/callback_failure.h"
#include "log/log.h"

CHostFileRead::CHostFileRead(const HostServicesTable* table, void* handle, SharedName name)
    : table_(table), name_(std::move(name)) {
  if (!table_->fileread_create) return;
  reader_ = table_->fileread_create(handle);
  if (!reader_) LOGM(LL_ERROR, "Creating a host file reader failed");
}

CHostFileRead::~CHostFileRead() {
  if (reader_ && table_->fileread_delete) table_->fileread_delete(reader_);
}

void CHostFileRead::Read(const std::string& path, FileReadCallback callback) {
  // Wrapped before the branch, so the immediate failure below runs under the log context too.
  FileReadCallback wrapped = InLogContext(name_, std::move(callback));
  if (reader_ && table_->fileread_read) {
    // From this call on the host owns the obligation to call fileread_cb once with it.
    auto pending = std::make_unique<FileReadCallback>(std::move(wrapped));
    table_->fileread_read(reader_, path.c_str(), fileread_cb, pending.get());
    // If the completion already ran inside the call above, the callable is freed by now; release
    // only drops the pointer and does not touch it.
    pending.release();
    return;
  }
  wrapped(false, std::string(), "unsupported host");
}

void CHostFileRead::SetTexts(const std::string& first, const std::string& second) {
  if (reader_ && table_->fileread_read && table_->fileread_set_texts)
    table_->fileread_set_texts(reader_, first.c_str(), second.c_str());
}

void CHostFileRead::SetFlag(bool flag) {
  // The version is tested before the entry, so with version 6 the entry is not even read.
  if (reader_ && table_->version >= 7 && table_->fileread_set_flag)
    table_->fileread_set_flag(reader_, flag ? 1 : 0);
}

extern "C" void fileread_cb(void* context, int ok, const void* data, size_t length,
                            const char* message) {
  GuardCallback("fileread_cb", CallbackLog::kMain, [&] {
    const std::unique_ptr<FileReadCallback> callback(static_cast<FileReadCallback*>(context));
    const std::string bytes = data ? std::string(static_cast<const char*>(data), length) : std::string();
    (*callback)(ok != 0, bytes, message ? std::string(message) : std::string());
  });
}
