/*
 * Converts text between UTF-8 and wide characters one code point at a time. The append functions
 * loop over a decoder that advances the read pointer by at least one unit per call, so the loops
 * end on malformed input too. The decoders return only valid code points, which is why the
 * encoders check nothing.
 */
#include "platform/utf_codec.h"

#include <cstdint>

namespace platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

}  // namespace

char32_t DecodeUtf8(const unsigned char*& p, const unsigned char* end) {
  const unsigned char lead = *p++;
  if (lead < 0x80) return lead;
  int more;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  char32_t cp;
  if (lead >= 0xC2 && lead <= 0xDF) {
    more = 1;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    more = 2;
    cp = lead & 0x0F;
    // The second byte's range narrows for four leads: E0 and F0 would otherwise admit overlong
    // forms, ED surrogates, and F4 values above U+10FFFF.
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    more = 3;
    cp = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return kReplacement;
  }
  for (int i = 0; i < more; ++i) {
    // The byte that breaks a sequence stays unread and is decoded afresh by the next call: E2 41
    // gives U+FFFD, then "A".
    if (p == end || *p < low || *p > high) return kReplacement;
    cp = (cp << 6) | (*p++ & 0x3F);
    low = 0x80;
    high = 0xBF;
  }
  return cp;
}

// Wide text holds UTF-16 units where wchar_t has 16 bits, code points where it has 32.
char32_t DecodeWide(const wchar_t*& p, const wchar_t* end) {
  if constexpr (sizeof(wchar_t) == 2) {
    const char32_t u = static_cast<std::uint16_t>(*p++);
    if (!IsSurrogate(u)) return u;
    if (u <= 0xDBFF && p != end) {
      const char32_t v = static_cast<std::uint16_t>(*p);
      if (v >= 0xDC00 && v <= 0xDFFF) {
        ++p;
        // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
        return 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00);
      }
    }
    return kReplacement;
  } else {
    const char32_t c = static_cast<char32_t>(*p++);
    return (c > 0x10FFFF || IsSurrogate(c)) ? kReplacement : c;
  }
}

std::size_t EncodeUtf8(char32_t c, char* out) {
  if (c < 0x80) {
    out[0] = static_cast<char>(c);
    return 1;
  }
  if (c < 0x800) {
    out[0] = static_cast<char>(0xC0 | (c >> 6));
    out[1] = static_cast<char>(0x80 | (c & 0x3F));
    return 2;
  }
  if (c < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (c >> 12));
    out[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (c & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (c >> 18));
  out[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (c & 0x3F));
  return 4;
}

namespace {

void AppendEncodedUtf8(char32_t c, std::string& out) {
  char bytes[4];
  out.append(bytes, EncodeUtf8(c, bytes));
}

void EncodeWide(char32_t c, std::wstring& out) {
  if constexpr (sizeof(wchar_t) == 2) {
    if (c < 0x10000) {
      out += static_cast<wchar_t>(c);
    } else {
      c -= 0x10000;
      out += static_cast<wchar_t>(0xD800 + (c >> 10));
      out += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
    }
  } else {
    out += static_cast<wchar_t>(c);
  }
}

}  // namespace

void AppendUtf8FromWide(const wchar_t* text, std::size_t count, std::string& out) {
  // The leading ASCII run, usually the whole text, is copied without the encoder.
  const std::size_t start = out.size();
  // Sized for text that is ASCII throughout; the second resize cuts this back to the run copied,
  // so the encoder appends directly after it.
  out.resize(start + count);
  char* ascii = out.data() + start;
  std::size_t done = 0;
  while (done < count && static_cast<std::uint32_t>(text[done]) < 0x80) {
    ascii[done] = static_cast<char>(text[done]);
    ++done;
  }
  out.resize(start + done);
  for (const wchar_t *p = text + done, *end = text + count; p != end;)
    AppendEncodedUtf8(DecodeWide(p, end), out);
}

void AppendWideFromUtf8(const char* bytes, std::size_t count, std::wstring& out) {
  // Enough for any input: a wide unit takes at least one byte, and a four-byte sequence gives at
  // most two units.
  out.reserve(out.size() + count);
  const auto* p = reinterpret_cast<const unsigned char*>(bytes);
  for (const auto* end = p + count; p != end;) EncodeWide(DecodeUtf8(p, end), out);
}

}  // namespace platform
