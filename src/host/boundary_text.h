// Paths as UTF-16 texts, the form wide texts take at the host's boundary
// (PluginWChar: wchar_t on Windows, char16_t on Linux).
#pragma once

#include <filesystem>
#include <string>

#include "plugqrnl/plugqrnl_abi.h"

// [any-thread] The path's UTF-16 form. Throws when the path has none.
std::basic_string<PluginWChar> PathToBoundaryText(const std::filesystem::path& path);

// [any-thread] The path of a NUL-terminated UTF-16 text; null gives the empty path.
// Throws when the text is not valid UTF-16.
std::filesystem::path BoundaryTextToPath(const PluginWChar* text);
