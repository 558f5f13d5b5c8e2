// Loading a shared library at run time and looking up its exports.
//
// Only absolute paths are loaded: a relative path would make the system search
// folders (the working directory among them) that whoever controls them could plant
// a library in. On Windows the library's own dependencies are searched only in its
// own folder, the application's folder, the folders added to the process's search
// path and the system folder (LOAD_LIBRARY_SEARCH_* 0xF00); on Linux it is opened
// with RTLD_NOW | RTLD_LOCAL. Loaded libraries are never unloaded.
#pragma once

#include <filesystem>
#include <string>

using DynamicLibraryHandle = void*;

// [control-thread] The library at `path`, or null when `path` is not absolute or the
// library cannot be loaded. The handle stays valid until the process ends.
DynamicLibraryHandle PlatformLoadLibrary(const std::filesystem::path& path);

// [any-thread] The address of the export `name` (narrow text), or null when absent.
void* PlatformGetExport(DynamicLibraryHandle library, const char* name);

// [any-thread] The platform's file name for a library called `base`:
// "QuarnelEncoder.dll" on Windows, "libQuarnelEncoder.so" on Linux for
// "QuarnelEncoder". The text is built each call (caller owns it).
std::string PlatformLibraryFileName(const std::string& base);
