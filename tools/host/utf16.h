// UTF-8 and UTF-16 (the plug-in boundary's wide text, PluginWChar) for the host tool.
// Invalid input never fails: each bad sequence becomes U+FFFD. What the user names is
// checked with ShowInvalidUtf8 first where that would change it.
#pragma once

#include <string>

#include "plugqrnl/plugqrnl_abi.h"

using PluginWString = std::basic_string<PluginWChar>;

// [any-thread]
PluginWString Utf16FromUtf8(const std::string& text);
// [any-thread] A null `text` gives the empty text.
std::string Utf8FromUtf16(const PluginWChar* text);
// [any-thread] Whether the NUL-ended `text` is valid UTF-16: every surrogate in a pair.
// A lone one (Windows lets a file name hold it) has no UTF-8 form. Null: valid.
bool IsValidUtf16(const PluginWChar* text);

// [any-thread] `text` for a message: each byte of an invalid sequence (stray, cut,
// overlong, a surrogate) shown as \xHH. Only valid UTF-8, which has a UTF-16 form,
// comes back unchanged.
std::string ShowInvalidUtf8(const std::string& text);
