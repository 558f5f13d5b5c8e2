/*
 * Asks the host to watch a directory and routes the changes it reports to the notifier's callback.
 * The constructor picks a create entry and passes this adapter as context; fs_cb later converts
 * the path and calls Notify on it, until the destructor deletes the host's notifier.
 */
#include "host/host_file_notifier.h"

#include <string>
#include <utility>

#include "host/boundary_text.h"
#include "log/callback_failure.h"
#include "log/log.h"

// The base is built first, and wide_directory_ is converted from its directory_ because the
// parameter has been moved from by then.
CHostFileNotifier::CHostFileNotifier(const HostServicesTable* table, void* handle,
                                     std::filesystem::path directory, bool recursive,
                                     FileChangeCallback callback)
    : CFileNotifier(std::move(directory), recursive, std::move(callback)),
      table_(table),
      wide_directory_(PathToBoundaryText(directory_)) {
  if (table_->fs_watch_create_ex) {
    notifier_ = table_->fs_watch_create_ex(handle, wide_directory_.c_str(), recursive_ ? 1 : 0, fs_cb,
                                      this);
  } else if (table_->fs_watch_create) {
    // The request is not refused: the watch is still created and covers subdirectories too.
    if (!recursive_) LOGM(LL_ERROR, "Internal error, notify !recurse not supported with this host");
    notifier_ = table_->fs_watch_create(handle, wide_directory_.c_str(), fs_cb, this);
  } else {
    return;  // a host without notifiers: nothing failed
  }
  if (!notifier_) LOGM(LL_ERROR, "Creating a host file notifier failed");
}

CHostFileNotifier::~CHostFileNotifier() {
  if (notifier_) table_->fs_watch_delete(notifier_);
}

extern "C" void fs_cb(void* context, int kind, const PluginWChar* path) {
  GuardCallback("fs_cb", CallbackLog::kMain, [&] {
    static_cast<CFileNotifier*>(context)->Notify(kind, BoundaryTextToPath(path));
  });
}
