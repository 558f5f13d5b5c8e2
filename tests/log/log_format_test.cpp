/*
 * Checks the exact text of the plain and CSV log lines for records with fixed fields. The fixture
 * sets a fake clock, builds a record and overwrites its thread id, so a test mostly varies the
 * level, message or microseconds and compares whole lines or parts of them. The last test checks
 * the conversion from seconds to local time and runs only when the zone is set to UTC.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "log/log_format.h"
#include "platform/local_time.h"
#include "support/fake_wall_clock.h"
#include "text/utf8.h"

namespace {

// 2024-03-05 14:07:09.042 UTC, thread 812, line 77, no function, null This.
class LogFormatTest : public ::testing::Test {
 protected:
  std::unique_ptr<CLogRecord> Record(LogLevel level, const std::wstring& message,
                                     std::uint32_t micros = 42123) {
    // The clock is set before the record is built, because a record takes its time on
    // construction. The default 42123 microseconds print as .042.
    clock_.Set(1709647629'000000ull + micros);
    auto record = std::make_unique<CLogRecord>(level, "", 77, "", nullptr);
    record->threadId = 812;
    record->stream << message;
    return record;
  }

 private:
  FakeWallClock clock_{0};
};

TEST_F(LogFormatTest, PlainLinePadsTheLevelToFiveCharacters) {
  const std::pair<LogLevel, std::wstring> cases[] = {
      {LL_WARN, L"2024-03-05 14:07:09.042 WARN  abc\n"},
      {LL_ERROR, L"2024-03-05 14:07:09.042 ERROR abc\n"},
      {LL_VERB5, L"2024-03-05 14:07:09.042 VERB5 abc\n"},
      {LL_VERB, L"2024-03-05 14:07:09.042 VERB  abc\n"},
      {0, L"2024-03-05 14:07:09.042 NONE  abc\n"},
      {-2, L"2024-03-05 14:07:09.042 NONE  abc\n"},
  };
  for (const auto& [level, line] : cases) EXPECT_EQ(FormatLogLine(*Record(level, L"abc")), line);
}

TEST_F(LogFormatTest, PlainLineKeepsTheMessageWhole) {
  // 40006 characters with a line feed, a quote and a semicolon: the plain form neither escapes nor
  // cuts, unlike the CSV form, which cuts after 32000.
  const std::wstring message = L"a\nb\"c;" + std::wstring(40000, L'x');
  EXPECT_EQ(FormatLogLine(*Record(LL_INFO, message)),
            L"2024-03-05 14:07:09.042 INFO  " + message + L"\n");
}

TEST_F(LogFormatTest, MillisecondsAreCutNotRounded) {
  const std::pair<std::uint32_t, std::wstring> cases[] = {{999999, L"14:07:09.999"},
                                                          {0, L"14:07:09.000"},
                                                          {999, L"14:07:09.000"},
                                                          {1000, L"14:07:09.001"}};
  for (const auto& [micros, time] : cases) {
    EXPECT_NE(FormatLogLine(*Record(LL_INFO, L"", micros)).find(time), std::wstring::npos)
        << micros;
  }
}

TEST_F(LogFormatTest, CsvLineHasEveryColumn) {
  // The CSV form writes slashes in the date and an unpadded level; a null object gives 0, and an
  // empty function leaves just @ and the line number.
  EXPECT_EQ(FormatCsvLogLine(*Record(LL_WARN, L"abc")),
            L"2024/03/05;14:07:09.042;WARN;812;0;@77;\"abc\"\n");
  auto record = Record(0, L"");
  record->object = reinterpret_cast<const void*>(0x1a2bu);
  record->function = "void CFoo::Bar(int)";
  record->line = 5;
  EXPECT_EQ(FormatCsvLogLine(*record),
            L"2024/03/05;14:07:09.042;NONE;812;0x1a2b;CFoo::Bar@5;\"\"\n");
}

TEST_F(LogFormatTest, CsvMessageIsQuotedWithDoubledQuotes) {
  const std::pair<std::wstring, std::wstring> cases[] = {
      {L"", L"\"\""},
      {L"\"", L"\"\"\"\""},
      {L"a\"\"b", L"\"a\"\"\"\"b\""},
      {L"ends\"", L"\"ends\"\"\""},
      {L"x;y\r\nz", L"\"x;y\r\nz\""},
  };
  for (const auto& [message, field] : cases) {
    const std::wstring line = FormatCsvLogLine(*Record(LL_INFO, message));
    // The first @77; ends the function column, so a semicolon inside the message does not disturb
    // the search. A lone quote gives four: two from doubling, two enclosing.
    EXPECT_EQ(line.substr(line.find(L"@77;") + 4), field + L"\n");
  }
}

std::wstring CsvField(const std::wstring& line) {
  const std::wstring field = line.substr(line.find(L"@77;") + 4);
  return field.substr(0, field.size() - 1);  // without the line feed
}

TEST_F(LogFormatTest, CsvMessageIsCutAt32000Utf16Units) {
  const std::wstring exact(32000, L'x');
  EXPECT_EQ(CsvField(FormatCsvLogLine(*Record(LL_INFO, exact))), L"\"" + exact + L"\"");
  EXPECT_EQ(CsvField(FormatCsvLogLine(*Record(LL_INFO, exact + L"y"))), L"\"" + exact + L"...\"");
  // The cut comes before the quoting: doubled quotes do not count.
  const std::wstring quotes(32001, L'"');
  // 32000 of the 32001 quotes survive the cut and double to 64000; the dots are added once, after
  // them.
  EXPECT_EQ(CsvField(FormatCsvLogLine(*Record(LL_INFO, quotes))),
            L"\"" + std::wstring(64000, L'"') + L"...\"");
}

TEST_F(LogFormatTest, CsvCutCountsUtf16UnitsOnEveryPlatform) {
  // A character outside the basic plane takes two units: 15999 of them and one more
  // unit fit exactly; one more letter splits the last pair on Windows.
  const std::wstring music = Utf8ToWide("\xF0\x9F\x8E\xB5");
  std::wstring pairs;
  // Appended in a loop because the character is one wchar_t on some platforms and two on others.
  for (int i = 0; i < 16000; ++i) pairs += music;
  const std::string whole =
      WideToMultiByte(CsvField(FormatCsvLogLine(*Record(LL_INFO, pairs))), 65001);
  EXPECT_EQ(whole.size(), 2 + 16000u * 4);  // 32000 units: written whole
  // One unit for "a" and 31998 for 15999 characters leave one of the 32000, which is half of the
  // next character.
  const std::string cut =
      WideToMultiByte(CsvField(FormatCsvLogLine(*Record(LL_INFO, L"a" + pairs))), 65001);
  // "a", 15999 characters, the split one as U+FFFD, "...", the two quotes.
  EXPECT_EQ(cut.size(), 2 + 1 + 15999u * 4 + 3 + 3);
  EXPECT_EQ(cut.substr(cut.size() - 7), "\xEF\xBF\xBD...\"");
}

TEST(LocalTime, FollowsTheSystemZone) {
  const char* zone = std::getenv("TZ");
  // The expected hour holds only in UTC, so with another zone, or none set, the test is skipped
  // and does not fail.
  if (zone == nullptr || std::string(zone) != "UTC") GTEST_SKIP() << "needs TZ=UTC (set by ctest)";
  platform::LocalTime local;
  ASSERT_TRUE(platform::NativeToLocalTime(1709647629, local));
  EXPECT_EQ(local.year, 2024);
  EXPECT_EQ(local.month, 3);
  EXPECT_EQ(local.day, 5);
  EXPECT_EQ(local.hour, 14);
  EXPECT_EQ(local.minute, 7);
  EXPECT_EQ(local.second, 9);
}

}  // namespace
