// DirectoryWatch over ReadDirectoryChangesW, with overlapped reads so that Stop can end
// the watching thread at once.
#include <windows.h>

#include <thread>

#include "no_throw.h"
#include "tool_platform.h"
#include "win/wide_text.h"

namespace hostplat {

// Turns the system's change records for one directory into callback calls on a thread of its own.
// Start opens the directory, makes the first request and hands the Impl to the thread. Run then
// waits, reports a finished batch and asks for the next one. Stop destroys the Impl, whose
// destructor signals, joins and only then closes the handles.
struct DirectoryWatch::Impl {
  HANDLE directory = INVALID_HANDLE_VALUE;
  HANDLE stop = nullptr;
  HANDLE done = nullptr;
  bool recursive = false;
  Callback callback;
  std::thread thread;

  // The system fills this while a request is pending, so the Impl must neither move nor die before
  // that request has ended.
  alignas(DWORD) unsigned char buffer[32768];
  OVERLAPPED overlapped{};

  // Asks for the next changes. The first request is made before Start returns: the
  // system records changes for a handle only from its first request on.
  bool Issue() {
    constexpr DWORD kFilter = FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_DIR_NAME |
                              FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE;
    overlapped = OVERLAPPED{};
    overlapped.hEvent = done;
    ResetEvent(done);
    return ReadDirectoryChangesW(directory, buffer, sizeof buffer, recursive ? TRUE : FALSE, kFilter, nullptr,
                                 &overlapped, nullptr) != 0;
  }

  void Run() {
    for (;;) {
      HANDLE both[2] = {done, stop};
      // With both events set, the lower index wins: a finished batch is reported before the stop
      // is seen.
      if (WaitForMultipleObjects(2, both, FALSE, INFINITE) != WAIT_OBJECT_0) {
        CancelIoEx(directory, &overlapped);
        DWORD ignored = 0;
        // Cancelling only asks; this waits until the system has let go of `buffer` and
        // `overlapped`, which are freed after the join.
        GetOverlappedResult(directory, &overlapped, &ignored, TRUE);
        return;
      }
      DWORD length = 0;
      const bool ok = GetOverlappedResult(directory, &overlapped, &length, FALSE) != 0;
      for (DWORD at = 0; ok && length > 0;) {
        const auto* info = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(buffer + at);
        int kind = kFileModified;
        switch (info->Action) {
          case FILE_ACTION_ADDED: kind = kFileAdded; break;
          case FILE_ACTION_REMOVED: kind = kFileRemoved; break;
          case FILE_ACTION_RENAMED_OLD_NAME: kind = kFileRenamedAway; break;
          case FILE_ACTION_RENAMED_NEW_NAME: kind = kFileRenamedHere; break;
          default: break;
        }
        // The name has no terminator and its length is in bytes: 10 bytes are 5 characters.
        callback(kind, Narrow(info->FileName, static_cast<int>(info->FileNameLength / sizeof(wchar_t))));
        if (info->NextEntryOffset == 0) break;
        at += info->NextEntryOffset;
      }
      // Only after the callbacks, since the new request reuses the buffer they read from.
      if (!Issue()) return;
    }
  }

  ~Impl() {
    if (thread.joinable()) {
      SetEvent(stop);
      thread.join();
    }
    if (directory != INVALID_HANDLE_VALUE) CloseHandle(directory);
    if (stop) CloseHandle(stop);
    if (done) CloseHandle(done);
  }
};

DirectoryWatch::DirectoryWatch() = default;
DirectoryWatch::~DirectoryWatch() { Stop(); }

bool DirectoryWatch::Start(const std::string& directory, bool recursive, Callback callback) {
  Stop();
  auto impl = std::make_unique<Impl>();
  impl->directory = CreateFileW(Wide(directory).c_str(), FILE_LIST_DIRECTORY,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
  impl->stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  impl->done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // The destructor closes whichever handles were made; no thread runs yet.
  if (impl->directory == INVALID_HANDLE_VALUE || !impl->stop || !impl->done) return false;
  impl->recursive = recursive;
  impl->callback = std::move(callback);
  if (!impl->Issue()) return false;
  // The raw pointer stays good: moving the unique_ptr leaves the Impl where it is, and its
  // destructor joins the thread.
  impl->thread = std::thread([p = impl.get()] { RunGuarded([p] { p->Run(); }); });
  impl_ = std::move(impl);
  return true;
}

void DirectoryWatch::Stop() { impl_.reset(); }

}  // namespace hostplat
