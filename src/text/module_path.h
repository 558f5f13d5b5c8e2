// The file of the plug-in itself.
#pragma once

#include <filesystem>

// [any-thread] The path of the module that holds this code (the plug-in's shared
// library, or the executable it is linked into), or an empty path when it cannot be
// found or is longer than the platform's longest path. The caller owns the result.
std::filesystem::path GetModulePath();
