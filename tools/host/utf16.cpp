#include "utf16.h"

#include <cstdio>

#include "platform/utf_codec.h"

// The UTF-8 side is the plug-in's own codec (src/platform/utf_codec.cpp, compiled into
// the tool). Where wchar_t is UTF-16 (Windows) it is the boundary's wide text already;
// elsewhere wchar_t holds code points, and only the surrogate pairs are done here.
PluginWString Utf16FromUtf8(const std::string& text) {
  std::wstring wide;
  platform::AppendWideFromUtf8(text.data(), text.size(), wide);
  if constexpr (sizeof(wchar_t) == sizeof(PluginWChar)) {
    return PluginWString(wide.begin(), wide.end());
  } else {
    PluginWString out;
    for (const wchar_t unit : wide) {
      const auto c = static_cast<char32_t>(unit);
      if (c >= 0x10000) {
        out += static_cast<PluginWChar>(0xD800 + ((c - 0x10000) >> 10));
        out += static_cast<PluginWChar>(0xDC00 + ((c - 0x10000) & 0x3FF));
      } else {
        out += static_cast<PluginWChar>(c);
      }
    }
    return out;
  }
}

std::string Utf8FromUtf16(const PluginWChar* text) {
  std::string out;
  if (!text) return out;
  std::wstring wide;
  for (std::size_t i = 0; text[i]; ++i) {
    const char32_t unit = static_cast<char16_t>(text[i]);
    if constexpr (sizeof(wchar_t) == sizeof(PluginWChar)) {
      wide += static_cast<wchar_t>(unit);  // the codec pairs the surrogates itself
    } else if (unit >= 0xD800 && unit <= 0xDBFF && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      wide += static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (static_cast<char16_t>(text[i + 1]) - 0xDC00));
      ++i;
    } else {
      wide += static_cast<wchar_t>(unit);  // a lone surrogate: the codec replaces it
    }
  }
  platform::AppendUtf8FromWide(wide.data(), wide.size(), out);
  return out;
}

bool IsValidUtf16(const PluginWChar* text) {
  if (!text) return true;
  const auto high = [](char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; };
  const auto low = [](char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; };
  for (std::size_t i = 0; text[i]; ++i) {
    const auto unit = static_cast<char16_t>(text[i]);
    if (low(unit)) return false;
    if (high(unit) && !low(static_cast<char16_t>(text[++i]))) return false;
  }
  return true;
}

std::string ShowInvalidUtf8(const std::string& text) {
  std::string out;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p != end) {
    const unsigned char* start = p;
    const char32_t c = platform::DecodeUtf8(p, end);
    // U+FFFD itself, written out in three bytes, is a valid character.
    if (c != 0xFFFD || (p - start == 3 && start[0] == 0xEF && start[1] == 0xBF && start[2] == 0xBD)) {
      out.append(reinterpret_cast<const char*>(start), static_cast<std::size_t>(p - start));
      continue;
    }
    for (const unsigned char* b = start; b != p; ++b) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", *b);
      out += hex;
    }
  }
  return out;
}
