// json mode's request lines: a line of any length costs at most the bound in memory,
// what follows a long line is read as it should be, wherever the stream's reads end,
// and a stop or a failed read ends the lines for good.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "byte_pieces.h"
#include "line_reader.h"

namespace {

// Every line, each read as the stream's reads of 1, 3 or 64 KiB bytes hand it over.
std::vector<std::vector<BoundedLine>> ReadAll(const std::string& input, std::size_t limit,
                                              hostplat::InputRead last = {}) {
  std::vector<std::vector<BoundedLine>> runs;
  for (std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{65536}}) {
    LineReader reader(BytePieces(input, piece, last));
    runs.emplace_back();
    for (BoundedLine line; reader.Next(limit, line);) runs.back().push_back(line);
  }
  return runs;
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
    for (const auto& lines : ReadAll(c.input, 4)) {
      ASSERT_EQ(lines.size(), c.lines.size()) << c.what;
      for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].text, c.lines[i].first) << c.what;
        EXPECT_EQ(lines[i].bytes, c.lines[i].second) << c.what;
        EXPECT_EQ(lines[i].Cut(), c.lines[i].second > 4) << c.what;
        EXPECT_FALSE(lines[i].stopped) << c.what;
      }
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
    for (const auto& lines : ReadAll(c.input, 4)) {
      ASSERT_EQ(lines.size(), c.nuls.size()) << c.what;
      for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].first_nul, c.nuls[i]) << c.what << ", line " << i;
    }
  }
}

// A line that never ends (/dev/zero, a stream with no line end) never waits on a read,
// so the reader looks at the stop while it reads; and a stop that ends a read of the
// stream cuts the line there. Either way nothing more is read after it.
TEST(BoundedLines, AStopCutsTheLineAndEndsTheLines) {
  int reads = 0;
  const ByteSource endless = [&reads](char* buffer, std::size_t size) {
    ++reads;
    std::memset(buffer, 'x', size);
    return hostplat::InputRead{size, 0, false};
  };
  LineReader looked_at(endless);
  int looks = 0;
  BoundedLine line;
  EXPECT_TRUE(looked_at.Next(4, line, [&looks] { return ++looks == 3; }));
  EXPECT_EQ(looks, 3);
  EXPECT_TRUE(line.stopped);
  EXPECT_EQ(line.bytes, 3u * 4096) << "read on past the stop";
  const int reads_at_stop = reads;
  EXPECT_FALSE(looked_at.Next(4, line));
  EXPECT_TRUE(line.stopped);
  EXPECT_EQ(reads, reads_at_stop) << "read the stream after the stop";

  LineReader told(BytePieces("ab\ncd", 2, hostplat::InputRead{0, 0, true}));
  ASSERT_TRUE(told.Next(4, line));
  EXPECT_EQ(line.text, "ab");
  EXPECT_FALSE(line.stopped);
  ASSERT_TRUE(told.Next(4, line));
  EXPECT_EQ(line.text, "cd");
  EXPECT_TRUE(line.stopped) << "a line the stop cut short looks whole";
  EXPECT_FALSE(told.Next(4, line));
  EXPECT_TRUE(line.stopped);
}

// A stream that cannot be read (a folder or a descriptor open for writing only as
// stdin in json mode) ends with the read's error, not as an empty stream; a line that
// a failed read cut short says so.
TEST(BoundedLines, AFailedReadIsToldFromTheEnd) {
  const struct {
    const char* what;
    std::string input;
    hostplat::InputRead last;
    std::vector<int> errors;  // each line's read_error
  } cases[] = {
      {"nothing read", "", {0, EISDIR, false}, {}},
      {"after a whole line", "ab\n", {0, EBADF, false}, {0}},
      {"in the middle of a line", "ab\ncd", {0, EIO, false}, {0, EIO}},
      {"the end, read well", "ab\ncd", {}, {0, 0}},
  };
  for (const auto& c : cases) {
    LineReader reader(BytePieces(c.input, 2, c.last));
    BoundedLine line;
    std::vector<int> errors;
    while (reader.Next(4, line)) errors.push_back(line.read_error);
    EXPECT_EQ(errors, c.errors) << c.what;
    EXPECT_EQ(line.read_error, c.last.error) << c.what;
    EXPECT_FALSE(reader.Next(4, line)) << c.what << ": the end is for good";
  }
}

}  // namespace
