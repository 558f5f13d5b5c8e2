#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "platform/utf_codec.h"
#include "text/module_path.h"
#include "text/utf8.h"

namespace {

std::wstring Appended(const char* text) {
  std::wostringstream stream;
  AppendUtf8(stream, text);
  return stream.str();
}

TEST(AppendUtf8, ConvertsAndReplacesInvalidBytes) {
  const std::pair<const char*, std::wstring> cases[] = {
      {nullptr, L"(null)"},
      {"", L""},
      {"abc", L"abc"},
      {"\xC3\xA9", L"\u00e9"},
      {"\xFF", L"\ufffd"},
      {"a\xE4\xB8\xADz", L"a\u4e2dz"},
      {"\xF0\x9F\x8E\xB5", L"\U0001F3B5"},
      {"\xC3", L"\ufffd"},  // cut sequence at the end
  };
  for (const auto& [text, wide] : cases) EXPECT_EQ(Appended(text), wide) << (text ? text : "null");
}

TEST(WriteStringView, StopsAtTheFirstNul) {
  const std::pair<std::string, std::wstring> cases[] = {
      {std::string("a\0b", 3), L"a"},
      {"", L""},
      {"hi\xC3\xA9", L"hi\u00e9"},
      {std::string("\xC3\xA9\0\xFF", 4), L"\u00e9"},  // the converter sees nothing past the NUL
  };
  for (const auto& [view, wide] : cases) {
    std::wostringstream stream;
    WriteStringView(stream, view.data(), view.size());
    EXPECT_EQ(stream.str(), wide);
  }
}

TEST(WideToMultiByte, Utf8CountsEveryCharacter) {
  EXPECT_EQ(WideToMultiByte(std::wstring(100, L'\u4e2d'), 65001).size(), 300u);
  EXPECT_EQ(WideToMultiByte(L"", 65001), "");
  EXPECT_EQ(WideToMultiByte(std::wstring(L"a\0b", 3), 65001), std::string("a\0b", 3));
  EXPECT_EQ(WideToMultiByte(L"\U0001F3B5", 65001), "\xF0\x9F\x8E\xB5");
}

TEST(WideToMultiByte, LoneSurrogateBecomesReplacement) {
  std::wstring text = L"a";
  text += static_cast<wchar_t>(0xD800);
  text += L"b";
  EXPECT_EQ(WideToMultiByte(text, 65001),
            "a\xEF\xBF\xBD"
            "b");
}

TEST(WideToMultiByte, OtherCodePages) {
  EXPECT_EQ(WideToMultiByte(L"caf\u00e9", 1252), "caf\xE9");
  EXPECT_EQ(WideToMultiByte(L"\u20ac", 1252), "\x80");
  EXPECT_EQ(WideToMultiByte(L"\u00e9", 28591), "\xE9");
  EXPECT_EQ(WideToMultiByte(L"abc", 999999), "");  // no such code page
}

TEST(WideToUtf8, StartsWithTheByteOrderMark) {
  EXPECT_EQ(WideToUtf8(L""), "\xEF\xBB\xBF");
  EXPECT_EQ(WideToUtf8(L"abc"),
            "\xEF\xBB\xBF"
            "abc");
}

TEST(Utf8ToWide, RoundTrips) {
  const std::string text = "x\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x8E\xB5";
  EXPECT_EQ(WideToMultiByte(Utf8ToWide(text), 65001), text);
}

// The portable codec decides how invalid UTF-8 is replaced: one U+FFFD for each
// maximal part of a sequence that could have been valid.
TEST(UtfCodec, ReplacesMaximalInvalidSubparts) {
  const std::pair<std::string, std::wstring> cases[] = {
      {"\xE4\xB8", L"\ufffd"},                            // cut three-byte sequence
      {"\xE0\x80\xAF", L"\ufffd\ufffd\ufffd"},            // overlong
      {"\xED\xA0\x80", L"\ufffd\ufffd\ufffd"},            // encoded surrogate
      {"\xF4\x90\x80\x80", L"\ufffd\ufffd\ufffd\ufffd"},  // above U+10FFFF
      {"\xC0\xAF", L"\ufffd\ufffd"},
      {"a\x80z", L"a\ufffdz"},
      {"\xF0\x9F\x8E\xB5", L"\U0001F3B5"},
  };
  for (const auto& [utf8, wide] : cases) {
    std::wstring out;
    platform::AppendWideFromUtf8(utf8.data(), utf8.size(), out);
    EXPECT_EQ(out, wide);
  }
  // A lone low surrogate after a whole character.
  std::wstring wide = L"\U0001F3B5";
  wide += static_cast<wchar_t>(0xDC00);
  std::string utf8;
  platform::AppendUtf8FromWide(wide.data(), wide.size(), utf8);
  EXPECT_EQ(utf8, "\xF0\x9F\x8E\xB5\xEF\xBF\xBD");
}

TEST(ValidUtf8, ReplacesInvalidSequencesAndKeepsValidTextAsItIs) {
  const struct {
    std::string text;
    std::string valid;
  } cases[] = {
      {"plain", "plain"},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
      {"\xC3\xA9 \xF0\x9F\x8E\xB5 \xEF\xBF\xBD", "\xC3\xA9 \xF0\x9F\x8E\xB5 \xEF\xBF\xBD"},
      {"\xFF\xFE\xC3", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"x\xED\xA0\x80y", "x\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDy"},
      {"\xE4\xB8", "\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ValidUtf8(c.text), c.valid);
    EXPECT_EQ(IsValidUtf8(c.text), c.text == c.valid);
  }
}

TEST(Utf8CutLength, NeverSplitsACharacter) {
  // The cut at 4: before the character that the fifth byte continues, else at 4.
  const struct {
    const char* text;
    std::size_t cut;
  } cases[] = {
      {"abcdef", 4},
      {"abc\xC3\xA9", 3},               // two bytes across the cut
      {"ab\xE4\xB8\xADx", 2},           // three bytes, two before the cut
      {"a\xF0\x9F\x8E\xB5", 1},         // four bytes, three before the cut
      {"abcd\xC3\xA9", 4},              // a character begins at the cut
      {"\xC3\xA9\xC3\xA9\xC3\xA9", 4},  // whole characters up to the cut
      {"a\x80\x80\x80\x80", 4},         // no start before the cut: nothing to keep whole
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8CutLength(c.text, 4), c.cut) << c.text;
}

TEST(GetModulePath, NamesThisExecutable) {
  const std::filesystem::path path = GetModulePath();
  ASSERT_FALSE(path.empty());
  EXPECT_TRUE(path.is_absolute());
  EXPECT_TRUE(std::filesystem::exists(path)) << path;
  EXPECT_NE(path.filename().string().find("test_text"), std::string::npos) << path;
}

}  // namespace
