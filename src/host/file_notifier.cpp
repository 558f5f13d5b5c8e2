/*
 * Keeps the watch's directory, recursion flag and callback, and forwards changes on the calling
 * thread; an empty callback drops them.
 */
#include "host/file_notifier.h"

#include <utility>

CFileNotifier::CFileNotifier(std::filesystem::path directory, bool recursive,
                             FileChangeCallback callback)
    : directory_(std::move(directory)), recursive_(recursive), callback_(std::move(callback)) {}

CFileNotifier::~CFileNotifier() = default;

void CFileNotifier::Notify(int kind, const std::filesystem::path& path) {
  if (callback_) callback_(kind, path);
}
