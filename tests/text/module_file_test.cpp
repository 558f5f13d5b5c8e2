/*
 * Checks how ReadUncutName retries with larger buffers, using a reader that reports a cut name as
 * the system call does.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/module_file.h"

namespace {

// Behaves like GetModuleFileNameW: cuts the name to the buffer and returns the buffer
// size when it did.
struct CuttingReader {
  std::wstring name;
  int calls = 0;
  std::uint32_t operator()(wchar_t* buffer, std::uint32_t capacity) {
    ++calls;
    const std::size_t stored = std::min<std::size_t>(name.size(), capacity - 1);
    std::wmemcpy(buffer, name.data(), stored);
    buffer[stored] = L'\0';
    // With a capacity of 260, 259 characters fit beside the terminator and return 259; 260
    // characters are cut and return 260.
    return name.size() >= capacity ? capacity : static_cast<std::uint32_t>(stored);
  }
};

TEST(ReadUncutName, GrowsTheBufferUntilTheNameFits) {
  // The lengths surround the first buffer's edge and end at the longest name that 32768 characters
  // hold with a terminator.
  const std::size_t lengths[] = {10, 259, 260, 261, 1000, 32767};
  for (std::size_t length : lengths) {
    CuttingReader reader{std::wstring(length, L'p')};
    const std::wstring name = platform::ReadUncutName(std::ref(reader), 260, 32768);
    EXPECT_EQ(name.size(), length);
  }
}

TEST(ReadUncutName, GivesUpPastTheLimitOrOnFailure) {
  CuttingReader tooLong{std::wstring(32768, L'p')};
  EXPECT_EQ(platform::ReadUncutName(std::ref(tooLong), 260, 32768), L"");
  EXPECT_EQ(tooLong.calls, 8);  // 260, 520, ... 16640, 32768
  EXPECT_EQ(platform::ReadUncutName([](wchar_t*, std::uint32_t) { return 0u; }, 260, 32768), L"");
}

}  // namespace
