// CHostFileNotifier: the adapter over the host's file-change entries (+0xb0 to +0xc0
// of the services table), and fs_cb, through which the host reports a change.
#pragma once

#include <filesystem>
#include <string>

#include "host/file_notifier.h"
#include "plugqrnl/plugqrnl_abi.h"

class CHostFileNotifier final : public CFileNotifier {
 public:
  // [control-thread] Creates the host notifier with `handle`, the directory as UTF-16,
  // fs_cb and this adapter: through +0xc0 with the recursive flag when the host has it,
  // else through +0xb0, which always watches recursively (a non-recursive request then
  // logs ERROR "Internal error, notify !recurse not supported with this host"). With
  // neither entry there is no host notifier (HasHostObject is false); an entry that
  // gives none logs ERROR "Creating a host file notifier failed". Throws when the
  // directory has no UTF-16 form.
  CHostFileNotifier(const HostServicesTable* table, void* handle, std::filesystem::path directory,
                    bool recursive, FileChangeCallback callback);
  // [control-thread] Deletes the host notifier (+0xb8) first, so that no change
  // arrives afterwards.
  ~CHostFileNotifier() override;

  // [any-thread] Whether the host created a notifier.
  bool HasHostObject() const { return notifier_ != nullptr; }

 private:
  const HostServicesTable* table_;
  void* notifier_ = nullptr;
  std::basic_string<PluginWChar> wide_directory_;
};

extern "C" {
// [notify-thread] `context` is a CFileNotifier: calls its Notify with `kind` and the
// path (empty for null). Logs ERROR "fs_cb: ..." for anything it throws.
void fs_cb(void* context, int kind, const PluginWChar* path);
}
