// The file of the module (shared library or executable) that holds given code.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace platform {

// [any-thread] The path of the module that contains `codeAddress`, or an empty path
// when it cannot be found or does not fit the platform's longest path.
std::filesystem::path ModuleFileOf(const void* codeAddress);

// [any-thread] Reads a name from a call that cuts it to the buffer it is given (the
// way GetModuleFileNameW does): `read(buffer, capacity)` returns the number of
// characters stored, 0 on failure, and `capacity` (or more) when the name was cut.
// The buffer grows from `initial` by doubling up to `limit` characters. Returns the
// whole name, or an empty text when the read fails or the name does not fit `limit`.
std::wstring ReadUncutName(const std::function<std::uint32_t(wchar_t*, std::uint32_t)>& read,
                           std::uint32_t initial, std::uint32_t limit);

}  // namespace platform
