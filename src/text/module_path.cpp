/*
 * Passes the platform layer's lookup of this module's file on.
 */
#include "text/module_path.h"

#include "platform/module_file.h"

std::filesystem::path GetModulePath() { return platform::ThisModuleFile(); }
