// Names inside a storage provider, and the conversions between paths and UTF-8.
//
// A provider is handed bare file names only ("state.json" and its temporary and
// set-aside names): a name with a root, a drive, a separator of either kind, "." or
// "..", or a control character could leave the storage or name something other than a
// file in it, so every provider refuses it. The rule is the same on both platforms.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "text/utf8.h"

// [any-thread] Whether `name` is a plain file name: not empty, not "." or "..", and
// free of "/", "\", ":" and control characters (below U+0020, and U+007F).
bool IsPlainFileName(const std::filesystem::path& name);

// [any-thread] The path's text in UTF-8.
std::string PathToUtf8(const std::filesystem::path& path);

// [any-thread] The path of a UTF-8 text. Raises std::filesystem::filesystem_error
// "Cannot convert character sequence" when the text is not valid UTF-8.
std::filesystem::path Utf8ToPath(std::string_view text);

// [any-thread] The name with `suffix` appended to its text, without a separator
// ("state.json" + ".tmp" gives "state.json.tmp").
std::filesystem::path WithSuffix(const std::filesystem::path& name, std::string_view suffix);

// [any-thread] The process-wide default state file name, "state.json", built once.
const std::filesystem::path& DefaultStatePath();
