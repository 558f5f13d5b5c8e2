/*
 * Appends text and numbers to a bounded UTF-8 buffer. Each append ends in Put, which alone moves
 * the size, writes the bytes and keeps the closing NUL. Size and cut flag are references into the
 * text object, so successive writers on one text continue where the last stopped. Once the flag is
 * set, Put refuses everything and the loops end early.
 */
#include "log/log_text.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <system_error>

#include "platform/float_text.h"
#include "platform/utf_codec.h"

bool CLogTextWriter::Put(const char* text, std::size_t length) noexcept {
  if (cut_) return false;
  // The size never exceeds the capacity, so the subtraction cannot wrap. With 1020 of 1023 bytes
  // used, 3 more fit and 4 set the cut.
  if (length > capacity_ - size_) {
    cut_ = true;
    return false;
  }
  std::memcpy(bytes_ + size_, text, length);
  size_ += length;
  bytes_[size_] = '\0';
  return true;
}

void CLogTextWriter::PutCodePoint(char32_t c) noexcept {
  char encoded[4];
  Put(encoded, platform::EncodeUtf8(c, encoded));
}

void CLogTextWriter::AppendUtf8(const char* text, std::size_t length) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  const auto* const end = p + length;
  while (p != end && !cut_) {
    // Runs of ASCII go in one copy, cut at the capacity (every byte is a character).
    // Log texts are mostly ASCII, so the run is measured eight bytes at a time.
    const auto* run = p;
    for (std::uint64_t word; end - run >= 8; run += 8) {
      std::memcpy(&word, run, 8);
      // The mask tests the top bit of all eight bytes at once; the byte loop below then finds
      // where the run ends.
      if (word & 0x8080808080808080u) break;
    }
    while (run != end && *run < 0x80) ++run;
    if (run != p) {
      const std::size_t room = capacity_ - size_;
      const std::size_t n = static_cast<std::size_t>(run - p);
      Put(reinterpret_cast<const char*>(p), n < room ? n : room);
      // Put was given only what fits and so succeeded; the cut must be marked here, or later
      // pieces would follow the gap.
      if (n > room) cut_ = true;
      p = run;
      continue;
    }
    PutCodePoint(platform::DecodeUtf8(p, end));
  }
}

void CLogTextWriter::AppendWide(const wchar_t* text, std::size_t length) noexcept {
  for (const wchar_t *p = text, *end = text + length; p != end && !cut_;)
    PutCodePoint(platform::DecodeWide(p, end));
}

void CLogTextWriter::AppendSigned(long long value) noexcept {
  // The longest value, "-9223372036854775808", takes 20 characters, so the conversion cannot run
  // out of room.
  char digits[24];
  const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, value);
  Put(digits, static_cast<std::size_t>(r.ptr - digits));
}

void CLogTextWriter::AppendUnsigned(unsigned long long value, bool hex) noexcept {
  char digits[24];
  const std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, value, hex ? 16 : 10);
  Put(digits, static_cast<std::size_t>(r.ptr - digits));
}

void CLogTextWriter::AppendFloating(double value) noexcept {
  if (std::isnan(value) && !platform::kPrintfShowsNanSign) value = std::fabs(value);
  // The longest %.6g form is "-1.23457e-308": well within the buffer.
  char digits[32];
  const std::to_chars_result r =
      std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 6);
  if (r.ec == std::errc()) Put(digits, static_cast<std::size_t>(r.ptr - digits));
}
