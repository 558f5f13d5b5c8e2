// The whole text of a file or a stream, for tests that look at what was stored.
#pragma once

#include <filesystem>
#include <istream>
#include <string>

// Everything left in the stream.
std::string ReadAllText(std::istream& stream);

// The file's bytes, or "<none>" when it cannot be opened.
std::string ReadFileText(const std::filesystem::path& path);
