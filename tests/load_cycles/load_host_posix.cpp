/*
 * Carries out the host's platform calls on Linux: libraries through the dlopen family, resource
 * counts from /proc, work folders, and executable memory from mmap. A handle from either opening
 * function serves LibraryExport and is given back through CloseLibrary. Most failures come back as
 * null, false or -1, but MakeWorkFolder lets filesystem exceptions through.
 */
#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "load_cycles/load_host.h"

namespace loadhost {

const char* const kPluginFile = "plugqrnl.so";
const char* const kEncoderFile = "libQuarnelEncoder.so";
const char* const kDecoyFile = "libQuarnelEncoderNoReload.so";

namespace {

// `library` as dlopen or dlmopen returned it; on failure the loader's reason in `error`.
void* Opened(void* library, std::string& error) {
  if (library == nullptr) {
    // dlerror clears the message as it returns it, so it is called once and the result kept.
    const char* text = dlerror();
    error = text ? text : "unknown error";
  }
  return library;
}

}  // namespace

void* OpenLibrary(const std::filesystem::path& path, std::string& error) {
  // RTLD_NOW makes an unresolved function fail here, not at its first call; RTLD_LOCAL keeps the
  // library's symbols from serving libraries loaded later.
  return Opened(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL), error);
}

void* OpenLibraryInOwnNamespace(const std::filesystem::path& path, std::string& error) {
  return Opened(dlmopen(LM_ID_NEWLM, path.c_str(), RTLD_NOW | RTLD_LOCAL), error);
}

void CloseLibrary(void* library) { dlclose(library); }

void* LibraryExport(void* library, const char* name) { return dlsym(library, name); }

bool IsLoaded(const std::filesystem::path& path) {
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (library == nullptr) return false;
  dlclose(library);  // only the reference NOLOAD took
  return true;
}

const bool kTextualDotDot = false;

bool RunsUnderWine() { return false; }

bool MakeLink(const std::filesystem::path& target, const std::filesystem::path& link, bool folder) {
  std::error_code error;
  if (folder) std::filesystem::create_directory_symlink(target, link, error);
  else std::filesystem::create_symlink(target, link, error);
  return !error;
}

namespace {

long long CountEntries(const char* folder) {
  std::error_code error;
  long long count = 0;
  // The iterator's own open descriptor is counted in /proc/self/fd, but equally in each
  // measurement, so differences are unaffected.
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
       it.increment(error))
    ++count;
  return error ? -1 : count;
}

long long ResidentBytes() {
  long long size = 0, resident = 0;
  std::FILE* file = std::fopen("/proc/self/statm", "r");
  if (file == nullptr) return -1;
  // The first two fields are total and resident size in pages: 2500 resident pages of 4096 bytes
  // give 10240000.
  const bool read = std::fscanf(file, "%lld %lld", &size, &resident) == 2;
  std::fclose(file);
  return read ? resident * sysconf(_SC_PAGESIZE) : -1;
}

}  // namespace

Resources MeasureResources() {
  // `free_tls_slots` keeps its -1, which the cycles' comparison treats as no change.
  Resources r;
  r.memory = ResidentBytes();
  r.handles = CountEntries("/proc/self/fd");
  r.threads = CountEntries("/proc/self/task");
  return r;
}

std::filesystem::path MakeWorkFolder(std::string_view tag, std::size_t length) {
  std::string name = std::filesystem::temp_directory_path().string() + "/q" + std::string(tag) +
                     std::to_string(getpid());
  // With "/tmp/qc1234" (11 characters) and a length of 15, four x are added; a length of 0 adds
  // none.
  if (name.size() < length) name.append(length - name.size(), 'x');
  while (std::filesystem::exists(name)) name += 'x';  // two lengths below the shortest name
  std::filesystem::create_directories(name);
  return name;
}

void RemoveFolder(const std::filesystem::path& folder) {
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

void* MakeExecutableCopy(const unsigned char* code, std::size_t size, std::string& error) {
  void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) {
    error = std::string("mmap failed: ") + std::strerror(errno);
    return nullptr;
  }
  std::memcpy(memory, code, size);
  // The code is copied while the pages are writable, then they turn executable and read-only, so
  // they are not both at once.
  if (mprotect(memory, size, PROT_READ | PROT_EXEC) != 0) {
    error = std::string("mprotect failed: ") + std::strerror(errno);
    return nullptr;
  }
  return memory;
}

}  // namespace loadhost
