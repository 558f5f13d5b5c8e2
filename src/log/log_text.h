// CLogText: a text of fixed capacity in UTF-8, for log records that must not take heap
// memory: the asynchronous logger's records on the audio thread and the cells of the
// log ring.
//
// A text holds at most its capacity in bytes. What does not fit is cut cleanly: the
// text ends after the last whole character that fits, and every piece appended after a
// cut is dropped too, so a cut never shows as a gap in the middle. Invalid UTF-8 and
// lone surrogates become U+FFFD as they are appended, so the stored bytes are always
// valid UTF-8 and read back as the same wide text that the pieces would give.
// Nothing here allocates, locks or throws. A text belongs to one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// Appends into a caller's buffer of `capacity` bytes plus a NUL; shared by every
// capacity of BasicLogText.
class CLogTextWriter {
 public:
  CLogTextWriter(char* bytes, std::size_t capacity, std::size_t& size, bool& cut) noexcept
      : bytes_(bytes), capacity_(capacity), size_(size), cut_(cut) {}

  // [any-thread] UTF-8 bytes, up to `length` (NULs included as they are).
  void AppendUtf8(const char* text, std::size_t length) noexcept;
  // [any-thread] Wide text (UTF-16 on Windows, UTF-32 on Linux).
  void AppendWide(const wchar_t* text, std::size_t length) noexcept;
  // [any-thread] An integer in decimal, or in lowercase hexadecimal.
  void AppendSigned(long long value) noexcept;
  void AppendUnsigned(unsigned long long value, bool hex) noexcept;
  // [any-thread] A number as a wide stream prints it by default: six significant
  // digits, fixed or exponent form, whichever printf's %g chooses.
  void AppendFloating(double value) noexcept;

 private:
  // Appends `length` bytes that hold whole characters; false (and the text is cut)
  // when they do not fit.
  bool Put(const char* text, std::size_t length) noexcept;
  void PutCodePoint(char32_t c) noexcept;

  char* bytes_;
  std::size_t capacity_;
  std::size_t& size_;
  bool& cut_;
};

template <std::size_t Capacity>
class BasicLogText {
 public:
  // The most bytes a text holds, not counting its NUL.
  static constexpr std::size_t kMaxBytes = Capacity;

  BasicLogText() noexcept { bytes_[0] = '\0'; }
  // Copies only the bytes in use.
  BasicLogText(const BasicLogText& other) noexcept { *this = other; }
  BasicLogText& operator=(const BasicLogText& other) noexcept {
    std::memcpy(bytes_, other.bytes_, other.size_ + 1);
    size_ = other.size_;
    cut_ = other.cut_;
    return *this;
  }

  // [any-thread] Empties the text.
  void Clear() noexcept {
    size_ = 0;
    cut_ = false;
    bytes_[0] = '\0';
  }
  // [any-thread] Empties the text, then appends the NUL-terminated UTF-8 `text` (null:
  // nothing). ASCII that fits, the usual case, is copied in one pass up to the NUL.
  void Assign(const char* text) noexcept {
    Clear();
    if (text == nullptr) return;
    // Byte by byte: the texts are short, and a copy of unknown length would cost more
    // to set up than this loop takes.
    unsigned char bits = 0;
    for (std::size_t length = 0; length <= Capacity; ++length) {
      const char c = text[length];
      bytes_[length] = c;
      if (c == '\0') {
        if (bits < 0x80) {
          size_ = length;
          return;
        }
        break;
      }
      bits |= static_cast<unsigned char>(c);
    }
    Clear();
    Writer().AppendUtf8(text, std::strlen(text));
  }
  // [any-thread] The appending side.
  CLogTextWriter Writer() noexcept { return CLogTextWriter(bytes_, Capacity, size_, cut_); }

  // [any-thread] The text; valid while the object lives and is not changed.
  std::string_view View() const noexcept { return {bytes_, size_}; }
  const char* CStr() const noexcept { return bytes_; }
  // [any-thread] Whether something did not fit.
  bool WasCut() const noexcept { return cut_; }

 private:
  std::size_t size_ = 0;
  bool cut_ = false;
  char bytes_[Capacity + 1];
};

// A log message: 1023 bytes of UTF-8 at most.
using CLogText = BasicLogText<1023>;
// A function name in a log record: 127 bytes of UTF-8 at most.
using CLogNameText = BasicLogText<127>;
// A thread's log context carried by a log record: 127 bytes of UTF-8 at most, as the
// context itself.
using CLogContextText = BasicLogText<127>;
