/*
 * Converts between wide text and numbered code pages. UTF-8 goes straight to the shared UTF codec;
 * other pages get an iconv name from IconvName and an IconvHandle opened for that one call.
 * Convert collects its output in a scratch string, which reaches the caller's text only after the
 * whole conversion succeeded. No converter state is kept between calls.
 */
#include <errno.h>
#include <iconv.h>

#include <string>

#include "platform/codepage.h"
#include "platform/utf_codec.h"

namespace platform {
namespace {

// iconv's name for a Windows code page number.
std::string IconvName(unsigned codePage) {
  switch (codePage) {
    case 1200:
      return "UTF-16LE";
    case 1201:
      return "UTF-16BE";
    case 12000:
      return "UTF-32LE";
    case 12001:
      return "UTF-32BE";
    case 20127:
      return "ASCII";
    case 20866:
      return "KOI8-R";
    case 21866:
      return "KOI8-U";
    case 65000:
      return "UTF-7";
    default:
      break;
  }
  // The ISO 8859 pages are numbered from 28590 plus the part: 28591 gives ISO-8859-1, 28605 gives
  // ISO-8859-15.
  if (codePage >= 28591 && codePage <= 28606) return "ISO-8859-" + std::to_string(codePage - 28590);
  return "CP" + std::to_string(codePage);
}

class IconvHandle {
 public:
  IconvHandle(const std::string& to, const std::string& from)
      : handle_(iconv_open(to.c_str(), from.c_str())) {}
  ~IconvHandle() {
    if (valid()) iconv_close(handle_);
  }
  IconvHandle(const IconvHandle&) = delete;
  IconvHandle& operator=(const IconvHandle&) = delete;
  // iconv_open signals failure with -1, not null, so the destructor must test for that value
  // before closing.
  bool valid() const { return handle_ != reinterpret_cast<iconv_t>(-1); }

  // Converts all input; a unit the target lacks or an invalid input sequence becomes
  // `substitute` and conversion goes on after `skip` input bytes.
  bool Convert(const char* in, std::size_t inBytes, std::size_t skip, std::string_view substitute,
               std::string& out) {
    char buffer[4096];
    auto* input = const_cast<char*>(in);
    while (inBytes > 0) {
      char* output = buffer;
      std::size_t room = sizeof(buffer);
      const std::size_t result = iconv(handle_, &input, &inBytes, &output, &room);
      // iconv advances the pointers and counts even when it returns an error, so whatever it wrote
      // before stopping is kept first.
      out.append(buffer, static_cast<std::size_t>(output - buffer));
      if (result != static_cast<std::size_t>(-1)) continue;
      // A full buffer is no failure: it was just emptied into `out`, and the next round resumes at
      // the advanced input.
      if (errno == E2BIG) continue;
      if (errno != EILSEQ && errno != EINVAL) return false;
      // Capped at what is left so the unsigned count cannot wrap: a lone lead byte ending the
      // input has inBytes 1 and skip 1, yields one substitute and ends the loop. Wide input skips
      // a whole wchar_t to stay on character boundaries.
      const std::size_t step = inBytes < skip ? inBytes : skip;
      input += step;
      inBytes -= step;
      out.append(substitute);
    }
    char* output = buffer;
    std::size_t room = sizeof(buffer);
    // A null input makes iconv write whatever returns a stateful encoding, such as UTF-7, to its
    // initial state; without it the text could end inside a shifted run.
    iconv(handle_, nullptr, nullptr, &output, &room);
    out.append(buffer, static_cast<std::size_t>(output - buffer));
    return true;
  }

 private:
  iconv_t handle_;
};

}  // namespace

bool WideToCodePage(const wchar_t* text, std::size_t count, unsigned codePage, std::string& out) {
  if (codePage == kCodePageUtf8) {
    AppendUtf8FromWide(text, count, out);
    return true;
  }
  IconvHandle converter(IconvName(codePage), "WCHAR_T");
  // Convert may fail after producing some bytes; the scratch string keeps them out of `out`.
  std::string converted;
  if (!converter.valid() ||
      !converter.Convert(reinterpret_cast<const char*>(text), count * sizeof(wchar_t),
                         sizeof(wchar_t), "?", converted))
    return false;
  out += converted;
  return true;
}

bool CodePageToWide(const char* bytes, std::size_t count, unsigned codePage, std::wstring& out) {
  if (codePage == kCodePageUtf8) {
    AppendWideFromUtf8(bytes, count, out);
    return true;
  }
  IconvHandle converter("WCHAR_T", IconvName(codePage));
  // Passed as raw bytes in wchar_t form because the converter's output here is wide text, so the
  // substitute fills exactly one character.
  const wchar_t replacement = L'\xFFFD';
  std::string converted;
  if (!converter.valid() ||
      !converter.Convert(
          bytes, count, 1,
          std::string_view(reinterpret_cast<const char*>(&replacement), sizeof replacement),
          converted))
    return false;
  out.append(reinterpret_cast<const wchar_t*>(converted.data()),
             converted.size() / sizeof(wchar_t));
  return true;
}

}  // namespace platform
