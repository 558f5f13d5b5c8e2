// The whole text of a file or a stream, for tests that look at what was stored.
#pragma once

#include <filesystem>
#include <istream>
#include <string>
#include <vector>

// Everything left in the stream.
std::string ReadAllText(std::istream& stream);

// The file's bytes, or "<none>" when it cannot be opened.
std::string ReadFileText(const std::filesystem::path& path);

// The names of the files in `folder` that end in ".tmp" (the temporary files of saves),
// sorted.
std::vector<std::string> TemporaryFiles(const std::filesystem::path& folder);
