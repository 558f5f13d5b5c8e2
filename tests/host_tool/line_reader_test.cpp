// json mode's request lines: a line of any length costs at most the bound in memory,
// and what follows a long line is read as it should be.
#include <gtest/gtest.h>

#include <fcntl.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "line_reader.h"
#include "support/temp_dir.h"

namespace {

std::vector<BoundedLine> ReadAll(const std::string& input, std::size_t limit) {
  std::FILE* file = std::tmpfile();
  EXPECT_NE(file, nullptr);
  std::fwrite(input.data(), 1, input.size(), file);
  std::rewind(file);
  std::vector<BoundedLine> lines;
  for (BoundedLine line; ReadBoundedLine(file, limit, line);) lines.push_back(line);
  std::fclose(file);
  return lines;
}

TEST(BoundedLines, KeepAtMostTheLimitAndSkipTheRest) {
  const struct {
    const char* what;
    std::string input;
    std::vector<std::pair<std::string, std::uint64_t>> lines;  // text kept, whole length
  } cases[] = {
      {"short lines", "ab\ncd\n", {{"ab", 2}, {"cd", 2}}},
      {"blank lines stay lines", "\n\nx\n", {{"", 0}, {"", 0}, {"x", 1}}},
      {"no end on the last", "ab\ncd", {{"ab", 2}, {"cd", 2}}},
      {"CR LF ends a line", "ab\r\ncd\r\n", {{"ab", 2}, {"cd", 2}}},
      {"exactly the limit", "abcd\nx\n", {{"abcd", 4}, {"x", 1}}},
      {"one over", "abcde\nx\n", {{"abcd", 5}, {"x", 1}}},
      {"far over, then more", std::string(100000, 'y') + "\n{}\n", {{"yyyy", 100000}, {"{}", 2}}},
      {"cut with CR LF", "abcdef\r\nx", {{"abcd", 6}, {"x", 1}}},
      {"a CR inside stays", "a\rb\n", {{"a\rb", 3}}},
      {"empty input", "", {}},
  };
  for (const auto& c : cases) {
    const auto lines = ReadAll(c.input, 4);
    ASSERT_EQ(lines.size(), c.lines.size()) << c.what;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].text, c.lines[i].first) << c.what;
      EXPECT_EQ(lines[i].bytes, c.lines[i].second) << c.what;
      EXPECT_EQ(lines[i].Cut(), c.lines[i].second > 4) << c.what;
    }
  }
}

// json mode refuses a line with a NUL byte whole: the reader says where the first one
// is, also in the part of a long line that is not kept.
TEST(BoundedLines, TheFirstNulByteIsFoundWhereverItIs) {
  using namespace std::string_literals;
  const struct {
    const char* what;
    std::string input;
    std::vector<std::optional<std::uint64_t>> nuls;  // each line's first NUL
  } cases[] = {
      {"in the part kept", "{}\0{\"set\":1}\n"s, {2}},
      {"the whole line", "\0\n"s, {0}},
      {"two: the first counts", "a\0b\0\n"s, {1}},
      {"past the limit", "abcdef\0g\n"s, {6}},
      {"none, then one, then none", "ab\nc\0\r\nd\n"s, {std::nullopt, 1, std::nullopt}},
      {"in the last line without an end", "ab\n\0"s, {std::nullopt, 0}},
  };
  for (const auto& c : cases) {
    const auto lines = ReadAll(c.input, 4);
    ASSERT_EQ(lines.size(), c.nuls.size()) << c.what;
    for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i].first_nul, c.nuls[i]) << c.what << ", line " << i;
  }
}

// A line that never ends (/dev/zero, a stream with no line end) never waits on a read,
// so no signal breaks it off: the reader looks at the stop while it reads.
TEST(BoundedLines, AStopEndsALineThatNeverEnds) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  const std::string endless(1 << 20, 'x');
  std::fwrite(endless.data(), 1, endless.size(), file);
  std::rewind(file);
  int looks = 0;
  BoundedLine line;
  EXPECT_TRUE(ReadBoundedLine(file, 4, line, [&looks] { return ++looks == 3; }));
  EXPECT_EQ(looks, 3);
  EXPECT_GT(line.bytes, 0u);
  EXPECT_LT(line.bytes, endless.size()) << "read to the end past the stop";
  EXPECT_EQ(line.read_error, 0);
  std::fclose(file);
}

// A stream that cannot be read (a folder or a descriptor open for writing only as
// stdin in json mode) ends with the read's error, not as an empty stream.
TEST(BoundedLines, AFailedReadIsToldFromTheEnd) {
  TempDir dir;
  const std::string path = (dir.path() / "written").string();
  std::fclose(std::fopen(path.c_str(), "w"));
  // A stream for reading over a descriptor open for writing only, as `0>file` makes.
  std::FILE* file = std::fopen(path.c_str(), "r");
  ASSERT_NE(file, nullptr);
  const int write_only = open(path.c_str(), O_WRONLY);
  ASSERT_GE(write_only, 0);
  ASSERT_NE(dup2(write_only, fileno(file)), -1);  // (0 on Windows, the number on POSIX)
  close(write_only);
  BoundedLine line;
  EXPECT_FALSE(ReadBoundedLine(file, 4, line));
  EXPECT_EQ(line.read_error, EBADF);
  std::fclose(file);

  std::FILE* empty = std::tmpfile();  // the end of a stream read well is no error
  ASSERT_NE(empty, nullptr);
  EXPECT_FALSE(ReadBoundedLine(empty, 4, line));
  EXPECT_EQ(line.read_error, 0);
  std::fclose(empty);
}

}  // namespace
