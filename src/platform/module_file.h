// The file of the module (shared library or executable) that holds the plug-in's code.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace platform {

// [any-thread] The absolute path of the module that holds this code (the plug-in's
// library, or the executable the code is linked into), as it was when the module was
// loaded: a host that opened it by a relative name and changed its working folder
// since still gets the module's own folder. The folder is the one the platform's loader
// opened the file in ("link/.." goes up from where the link leads on POSIX, and is
// removed as text on Windows, as each loader does); the file's own name is kept, so a
// link to the module file counts from the link's folder. Empty when the path cannot be
// found or does not fit the platform's longest path. The caller owns the result.
std::filesystem::path ThisModuleFile();

// [any-thread] Reads a name from a call that cuts it to the buffer it is given (the
// way GetModuleFileNameW does): `read(buffer, capacity)` returns the number of
// characters stored, 0 on failure, and `capacity` (or more) when the name was cut.
// The buffer grows from `initial` by doubling up to `limit` characters. Returns the
// whole name, or an empty text when the read fails or the name does not fit `limit`.
std::wstring ReadUncutName(const std::function<std::uint32_t(wchar_t*, std::uint32_t)>& read,
                           std::uint32_t initial, std::uint32_t limit);

}  // namespace platform
