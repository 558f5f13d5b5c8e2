/*
 * Converts between wide text and a Windows code page, appending to the caller's string. Both
 * directions write straight into the enlarged string, then trim it to the length reported, or back
 * to its old length on failure.
 */
#include <windows.h>

#include <climits>

#include "platform/codepage.h"

namespace platform {

bool WideToCodePage(const wchar_t* text, std::size_t count, unsigned codePage, std::string& out) {
  // The Windows conversion calls fail on a zero length, so empty text has to succeed before
  // reaching them.
  if (count == 0) return true;
  if (count > INT_MAX) return false;
  const int length = static_cast<int>(count);
  // With no output buffer the call only reports the number of bytes needed.
  const int needed = WideCharToMultiByte(codePage, 0, text, length, nullptr, 0, nullptr, nullptr);
  if (needed <= 0) return false;
  const std::size_t start = out.size();
  out.resize(start + static_cast<std::size_t>(needed));
  const int written =
      WideCharToMultiByte(codePage, 0, text, length, out.data() + start, needed, nullptr, nullptr);
  if (written <= 0) {
    out.resize(start);
    return false;
  }
  out.resize(start + static_cast<std::size_t>(written));
  return true;
}

bool CodePageToWide(const char* bytes, std::size_t count, unsigned codePage, std::wstring& out) {
  if (count == 0) return true;
  if (count > INT_MAX) return false;
  const int length = static_cast<int>(count);
  // A multi-byte text never needs more wide characters than it has bytes.
  const std::size_t start = out.size();
  out.resize(start + count);
  const int written = MultiByteToWideChar(codePage, 0, bytes, length, out.data() + start, length);
  if (written <= 0) {
    out.resize(start);
    return false;
  }
  out.resize(start + static_cast<std::size_t>(written));
  return true;
}

}  // namespace platform
