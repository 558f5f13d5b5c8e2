#include <windows.h>
#include <psapi.h>
#include <tlhelp32.h>

#include <cstring>
#include <vector>

#include "load_cycles/load_host.h"

namespace loadhost {

const char* const kPluginFile = "plugqrnl.dll";
const char* const kEncoderFile = "QuarnelEncoder.dll";
const char* const kDecoyFile = "QuarnelEncoderNoReload.dll";

void* OpenLibrary(const std::filesystem::path& path, std::string& error) {
  HMODULE library = LoadLibraryW(path.c_str());
  if (library == nullptr) error = "LoadLibraryW failed with error " + std::to_string(GetLastError());
  return library;
}

void CloseLibrary(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }

void* LibraryExport(void* library, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

bool IsLoaded(const std::filesystem::path& path) {
  return GetModuleHandleW(std::filesystem::absolute(path).c_str()) != nullptr;
}

const bool kTextualDotDot = true;

bool RunsUnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

bool MakeLink(const std::filesystem::path& target, const std::filesystem::path& link, bool folder) {
  const DWORD flags = (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) |
                      SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
  if (!CreateSymbolicLinkW(link.c_str(), target.c_str(), flags)) return false;
  // Wine answers success and makes nothing: only a link that is there counts.
  const DWORD attributes = GetFileAttributesW(link.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

namespace {

// The commit charge (PagefileUsage: wine leaves PrivateUsage at 0).
long long PrivateBytes() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return -1;
  return static_cast<long long>(counters.PagefileUsage);
}

// Counts the handle values that name a handle. GetProcessHandleCount would be the
// call, but wine answers 0. Handle values are multiples of 4 from 4 on; the count
// stops after a long run of values that name none.
long long HandleCount() {
  constexpr std::uintptr_t kStep = 4, kLongestGap = 1024;
  long long count = 0;
  for (std::uintptr_t value = kStep, gap = 0; gap < kLongestGap; value += kStep) {
    DWORD flags = 0;
    if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) {
      ++count;
      gap = 0;
    } else {
      ++gap;
    }
  }
  return count;
}

long long ThreadCount() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  long long count = 0;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
    if (entry.th32OwnerProcessID == GetCurrentProcessId()) ++count;
  CloseHandle(snapshot);
  return count;
}

// Takes every slot there is, then gives them all back.
long long FreeTlsSlots() {
  std::vector<DWORD> taken;
  for (DWORD slot; (slot = TlsAlloc()) != TLS_OUT_OF_INDEXES;) taken.push_back(slot);
  for (DWORD slot : taken) TlsFree(slot);
  return static_cast<long long>(taken.size());
}

}  // namespace

Resources MeasureResources() {
  Resources r;
  r.free_tls_slots = FreeTlsSlots();  // first: the vector it fills is freed again
  r.memory = PrivateBytes();
  r.handles = HandleCount();
  r.threads = ThreadCount();
  return r;
}

std::filesystem::path MakeWorkFolder(std::string_view tag, std::size_t length) {
  const std::filesystem::path temp = std::filesystem::temp_directory_path();
  const std::wstring prefix = L"qrnl-load-" + std::wstring(tag.begin(), tag.end()) + L"-";
  // A pinned DLL cannot be deleted while its process runs, so each run clears what
  // earlier runs of the same mode left. The temporary folder is the build folder's own
  // wine prefix's, so no other build's runs are in it.
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(temp, ignored))
    if (entry.path().filename().wstring().starts_with(prefix))
      std::filesystem::remove_all(entry.path(), ignored);
  std::wstring name = (temp / (prefix + std::to_wstring(GetCurrentProcessId()))).wstring();
  if (name.size() < length) name.append(length - name.size(), L'x');
  while (std::filesystem::exists(name)) name += L'x';  // this run's, still loaded
  std::filesystem::create_directories(name);
  return name;
}

void RemoveFolder(const std::filesystem::path& folder) {
  std::error_code ignored;  // a loaded DLL stays until the next run clears it
  std::filesystem::remove_all(folder, ignored);
}

void* MakeExecutableCopy(const unsigned char* code, std::size_t size, std::string& error) {
  void* memory = VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  if (memory == nullptr) {
    error = "VirtualAlloc failed with error " + std::to_string(GetLastError());
    return nullptr;
  }
  std::memcpy(memory, code, size);
  DWORD before = 0;
  if (!VirtualProtect(memory, size, PAGE_EXECUTE_READ, &before)) {
    error = "VirtualProtect failed with error " + std::to_string(GetLastError());
    return nullptr;
  }
  FlushInstructionCache(GetCurrentProcess(), memory, size);
  return memory;
}

}  // namespace loadhost
