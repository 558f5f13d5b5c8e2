// DirectoryWatch over inotify. inotify watches one directory per watch descriptor, so a
// recursive watch adds every subdirectory, including those created while it runs.
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <thread>

#include "no_throw.h"
#include "tool_platform.h"

namespace hostplat {

struct DirectoryWatch::Impl {
  int inotify = -1;
  int wake = -1;
  bool recursive = false;
  std::string root;
  // Start fills this before the thread exists and afterwards only the thread touches it, so it
  // needs no lock.
  std::map<int, std::string> relative;  // watch descriptor -> folder below the root
  Callback callback;
  std::thread thread;

  // The watch is set before the folder is listed, so a subfolder made in between shows up in the
  // listing, as an event, or both; adding it twice yields the same descriptor and just rewrites
  // its entry.
  void Add(const std::string& folder) {
    constexpr std::uint32_t kMask = IN_CREATE | IN_CLOSE_WRITE | IN_MODIFY | IN_DELETE |
                                    IN_MOVED_FROM | IN_MOVED_TO;
    const std::string path = folder.empty() ? root : root + "/" + folder;
    const int wd = inotify_add_watch(inotify, path.c_str(), kMask);
    if (wd < 0) return;
    relative[wd] = folder;
    if (!recursive) return;
    // increment(ec): a range-for's ++ throws when reading the folder fails midway.
    std::error_code ec;
    for (std::filesystem::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
      if (std::error_code unread; it->is_directory(unread))
        Add(folder.empty() ? it->path().filename().string() : folder + "/" + it->path().filename().string());
  }

  void Run() {
    alignas(inotify_event) char buffer[16384];
    pollfd fds[2] = {{inotify, POLLIN, 0}, {wake, POLLIN, 0}};
    for (;;) {
      if (poll(fds, 2, -1) < 0) continue;
      if (fds[1].revents) return;
      const ssize_t length = read(inotify, buffer, sizeof buffer);
      for (ssize_t at = 0; length > 0 && at < length;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        // Records vary in length: with a 16-byte header and a name padded to 16 bytes, the next
        // one starts 32 bytes on. Stepping now keeps the skip below from reading the same record
        // again.
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        const auto folder = relative.find(event->wd);
        // An event with no name is not about an entry of a folder, so there is no path to report.
        if (folder == relative.end() || event->len == 0) continue;
        const std::string name =
            folder->second.empty() ? event->name : folder->second + "/" + event->name;
        if (recursive && (event->mask & IN_ISDIR) && (event->mask & (IN_CREATE | IN_MOVED_TO))) Add(name);
        int kind = kFileModified;
        if (event->mask & IN_CREATE) kind = kFileAdded;
        else if (event->mask & IN_DELETE) kind = kFileRemoved;
        else if (event->mask & IN_MOVED_FROM) kind = kFileRenamedAway;
        else if (event->mask & IN_MOVED_TO) kind = kFileRenamedHere;
        callback(kind, name);
      }
    }
  }

  // The write makes the eventfd readable, which ends the poll in Run; the join comes before the
  // closes because the thread uses both descriptors until it returns.
  ~Impl() {
    if (thread.joinable()) {
      const std::uint64_t one = 1;
      (void)!write(wake, &one, sizeof one);
      thread.join();
    }
    if (inotify >= 0) close(inotify);
    if (wake >= 0) close(wake);
  }
};

DirectoryWatch::DirectoryWatch() = default;
DirectoryWatch::~DirectoryWatch() { Stop(); }

bool DirectoryWatch::Start(const std::string& directory, bool recursive, Callback callback) {
  Stop();
  auto impl = std::make_unique<Impl>();
  impl->inotify = inotify_init1(IN_CLOEXEC);
  impl->wake = eventfd(0, EFD_CLOEXEC);
  // Giving up here or below destroys the local Impl, which closes whatever was opened; impl_ stays
  // empty after the Stop above.
  if (impl->inotify < 0 || impl->wake < 0) return false;
  impl->root = directory;
  impl->recursive = recursive;
  impl->callback = std::move(callback);
  impl->Add("");
  if (impl->relative.empty()) return false;
  // The raw pointer stays valid: moving the unique_ptr does not move the Impl, and its destructor
  // joins the thread.
  impl->thread = std::thread([p = impl.get()] { RunGuarded([p] { p->Run(); }); });
  impl_ = std::move(impl);
  return true;
}

void DirectoryWatch::Stop() { impl_.reset(); }

}  // namespace hostplat
