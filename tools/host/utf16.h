// UTF-8 and UTF-16 (the plug-in boundary's wide text, PluginWChar) for the host tool.
// Invalid input never fails: each bad sequence becomes U+FFFD.
#pragma once

#include <string>

#include "plugqrnl/plugqrnl_abi.h"

using PluginWString = std::basic_string<PluginWChar>;

// [any-thread]
PluginWString Utf16FromUtf8(const std::string& text);
// [any-thread] A null `text` gives the empty text.
std::string Utf8FromUtf16(const PluginWChar* text);
