// The asynchronous statement's text: written without a stream into fixed storage, it
// must read exactly as the main logger's stream writes the same pieces, and a text too
// long for its storage must end cleanly at a character boundary.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "log/log.h"
#include "log/log_queue.h"
#include "support/log_capture.h"

namespace {

class AsyncLogText : public ::testing::Test {
 protected:
  // Logs the pieces through both loggers and compares the two host lines.
  template <typename... Pieces>
  void ExpectSameText(const Pieces&... pieces) {
    log.Clear();
    LOGM(LL_INFO, pieces...);
    LOGA(LL_INFO, pieces...);
    const auto texts = log.Texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[1], texts[0]);
  }
  LogCapture log{LL_INFO};
};

TEST_F(AsyncLogText, NumbersReadAsTheStreamWritesThem) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  ExpectSameText("int ", 0, " ", -17, " ", std::numeric_limits<int>::min(), " ",
                 std::numeric_limits<long long>::max(), " ", 42u, " ",
                 std::numeric_limits<unsigned long long>::max(), " ", std::int16_t{-5});
  ExpectSameText("hex ", std::hex, 255, " ", -1, " ", std::uint64_t{0xDEADBEEFCAFEull}, std::dec,
                 " dec ", 255);
  ExpectSameText(" Audio rate is ", 191999.5, " sample/sec instead of ", 192000);
  ExpectSameText(0.1, " ", 1e-7, " ", 123456789.0, " ", 1234567.0, " ", -0.0, " ", 2.5f, " ",
                 1e300, " ", 5e-324, " ", inf, " ", -inf, " ", nan, " ", -nan);
  ExpectSameText("flags ", true, false, " char ", 'x', '\0', 'y');
}

TEST_F(AsyncLogText, TextsReadAsTheStreamWritesThem) {
  const char* null_text = nullptr;
  const wchar_t* null_wide = nullptr;
  ExpectSameText("narrow ", std::string("string"), " ", null_text, " ", null_wide);
  ExpectSameText("view ", std::string_view("ab\0cd", 5), " ", std::string_view());
  ExpectSameText(L"wide \u00e9\u4e2d", std::wstring(L" \U0001F600"));
  ExpectSameText("utf-8 \xC3\xA9 invalid \xC3( \xE2\x82 \xFF end");
}

// A message that reaches the capacity inside a character loses that whole character
// and every piece after it.
TEST_F(AsyncLogText, ALongMessageIsCutAtACharacterBoundary) {
  struct Case {
    std::size_t ascii;     // bytes before the character
    const char* character;
  };
  const Case cases[] = {
      {CLogText::kMaxBytes - 1, "\xC3\xA9"},          // 2 bytes, one of them past the end
      {CLogText::kMaxBytes - 2, "\xF0\x9F\x98\x80"},  // 4 bytes, two past
      {CLogText::kMaxBytes - 3, "\xE4\xB8\xAD"},      // 3 bytes, exactly fits
      {CLogText::kMaxBytes + 5, "\xC3\xA9"},          // the ASCII run alone is too long
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ascii);
    log.Clear();
    const std::string ascii(c.ascii, 'a');
    LOGA(LL_INFO, ascii, c.character, "tail", 7);
    const auto texts = log.Texts();
    ASSERT_EQ(texts.size(), 1u);
    const std::string whole = ascii + c.character;
    const std::string expected =
        whole.size() <= CLogText::kMaxBytes ? whole : ascii.substr(0, CLogText::kMaxBytes);
    EXPECT_EQ(texts[0], expected);
  }
}

TEST(LogTextStorage, CopiesKeepTheTextAndTheCut) {
  CLogText text;
  text.Assign("abc");
  text.Writer().AppendSigned(-12);
  CLogText copy;
  copy.Assign("something longer that the copy replaces");
  copy = text;
  EXPECT_EQ(copy.View(), "abc-12");
  EXPECT_STREQ(copy.CStr(), "abc-12");
  EXPECT_FALSE(copy.WasCut());

  CLogNameText name;
  name.Assign(std::string(CLogNameText::kMaxBytes + 1, 'n').c_str());
  EXPECT_EQ(name.View().size(), CLogNameText::kMaxBytes);
  EXPECT_TRUE(name.WasCut());
}

}  // namespace
