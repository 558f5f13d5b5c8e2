/*
 * Drives the plain and CSV file sinks against real files in a temporary folder, with the wall
 * clock frozen so that expected lines are exact. Tests write records through the fixture, then
 * compare file contents and folder listings with text built from the same line pattern and
 * headers. File 0 is the one being written; a rotation moves it to number 1, shifts older archives
 * up and drops the one beyond the file count. Later tests hand the sink a file system that refuses
 * renames or reports huge lengths.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "log/log_file_sink.h"
#include "support/fake_wall_clock.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

const std::string kBom = "\xEF\xBB\xBF";
const std::string kCsvHeader = kBom + "Date;Time;Severity;TID;This;Function;Message\n";

// Binary mode keeps line feeds and the byte order mark as stored. A file that cannot be opened
// reads as an empty string, so it shows up as a failed comparison.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class LogFileSinkTest : public ::testing::Test {
 protected:
  // Writes a record whose plain line is "2024-03-05 14:07:09.042 INFO  <text>\n".
  static void Log(ILogSink& sink, const std::wstring& text) {
    CLogRecord record(LL_INFO, "", 1, "", nullptr);
    record.stream << text;
    sink.Write(record);
  }
  static std::string Line(const std::string& text) {
    return "2024-03-05 14:07:09.042 INFO  " + text + "\n";
  }
  fs::path Base() const { return dir.path() / "log"; }
  // The files of the folder, by name.
  std::set<std::string> Names() const {
    // A set, because directory iteration has no defined order; comparing it also catches stray
    // files.
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path()))
      names.insert(entry.path().filename().string());
    return names;
  }

  FakeWallClock clock{1709647629'042000ull};
  TempDir dir;
};

TEST_F(LogFileSinkTest, NamesFilesByNumberAndExtension) {
  CLogFileSink withExtension(Base(), L"txt", 100, 3);
  EXPECT_EQ(withExtension.MakeLogFilePath(0), Base().string() + ".txt");
  EXPECT_EQ(withExtension.MakeLogFilePath(12), Base().string() + ".12.txt");
  CLogFileSink bare(Base(), L"", 100, 3);
  EXPECT_EQ(bare.MakeLogFilePath(0), Base());
  EXPECT_EQ(bare.MakeLogFilePath(1), Base().string() + ".1");
}

TEST_F(LogFileSinkTest, NewFilesBeginWithTheirHeader) {
  {
    CLogFileSink plain(Base(), L"log", 1000, 2);
    Log(plain, L"one");
    Log(plain, L"two \u00e9");
  }
  EXPECT_EQ(ReadFile(Base().string() + ".log"), kBom + Line("one") + Line("two \xC3\xA9"));
  {
    CCsvLogFileSink csv(Base(), L"csv", 1000, 2);
    Log(csv, L"one");
  }
  const std::string csv = ReadFile(Base().string() + ".csv");
  EXPECT_EQ(csv.substr(0, kCsvHeader.size()), kCsvHeader);
  // 3 bytes of mark, 44 of column names and separators, 1 line feed.
  EXPECT_EQ(kCsvHeader.size(), 48u);
  EXPECT_NE(csv.find(";INFO;"), std::string::npos);
}

// The header depends on the length found at opening, not on whether the file existed: 4 bytes of
// old text suppress it, an empty file still gets it.
TEST_F(LogFileSinkTest, ExistingFilesKeepTheirContent) {
  WriteFile(Base().string() + ".log", "old\n");
  {
    CLogFileSink sink(Base(), L"log", 1000, 2);
    Log(sink, L"new");
  }
  EXPECT_EQ(ReadFile(Base().string() + ".log"), "old\n" + Line("new"));
  WriteFile(Base().string() + ".log", "");
  {
    CLogFileSink sink(Base(), L"log", 1000, 2);
    Log(sink, L"new");
  }
  EXPECT_EQ(ReadFile(Base().string() + ".log"), kBom + Line("new"));
}

TEST_F(LogFileSinkTest, RotatesAtTheWriteAfterTheLimitIsPassed) {
  // A line is 30 characters of prefix, the text and a line feed: 32 bytes for one digit. The limit
  // is then 36. The file holds 35 bytes after "1", so "2" still goes into it, and 67 after that,
  // so "3" starts a new file.
  const std::size_t lineSize = Line("1").size();
  // The limit lies inside the second line: the third write rotates.
  CLogFileSink sink(Base(), L"log", 3 + lineSize + 1, 3);
  for (const char* text : {"1", "2", "3", "4", "5", "6", "7"})
    Log(sink, std::wstring(text, text + std::strlen(text)));
  EXPECT_EQ(ReadFile(Base().string() + ".log"), kBom + Line("7"));
  EXPECT_EQ(ReadFile(Base().string() + ".1.log"), kBom + Line("5") + Line("6"));
  EXPECT_EQ(ReadFile(Base().string() + ".2.log"), kBom + Line("3") + Line("4"));
  EXPECT_EQ(Names(), (std::set<std::string>{"log.log", "log.1.log", "log.2.log"}));
}

TEST_F(LogFileSinkTest, LimitBelowTheHeaderPutsOneLinePerFile) {
  // With limit 0 the header alone is past the limit, yet the first record still goes into the file
  // just opened; otherwise files would hold no records.
  CCsvLogFileSink sink(Base(), L"csv", 0, 3);
  for (const wchar_t* text : {L"a", L"b", L"c"}) Log(sink, text);
  for (int n = 0; n < 3; ++n) {
    const std::string content = ReadFile(sink.MakeLogFilePath(n));
    ASSERT_EQ(content.substr(0, kCsvHeader.size()), kCsvHeader) << n;
    EXPECT_EQ(std::count(content.begin(), content.end(), '\n'), 2) << n;
  }
}

TEST_F(LogFileSinkTest, OneFileRestartsAndNoneNeverRotates) {
  {
    CLogFileSink one(Base(), L"log", 0, 1);
    Log(one, L"a");
    Log(one, L"b");
  }
  EXPECT_EQ(ReadFile(Base().string() + ".log"), kBom + Line("b"));
  EXPECT_EQ(Names().size(), 1u);
  // A count of zero or below turns rotation off. The old file is removed first so that the header
  // is written anew.
  for (int count : {0, -1}) {
    fs::remove(Base().string() + ".log");
    CLogFileSink none(Base(), L"log", 0, count);
    Log(none, L"a");
    Log(none, L"b");
    EXPECT_EQ(ReadFile(Base().string() + ".log"), kBom + Line("a") + Line("b"));
    EXPECT_EQ(Names().size(), 1u);
  }
}

TEST_F(LogFileSinkTest, OpeningNeverRotatesInTheSameWrite) {
  WriteFile(Base().string() + ".log", std::string(100, 'x'));
  // The 100 bytes are already past the limit of 10, but the write that opens the file appends to
  // it; only the next one rotates.
  CLogFileSink sink(Base(), L"log", 10, 2);
  Log(sink, L"a");
  EXPECT_EQ(Names().size(), 1u);
  Log(sink, L"b");
  EXPECT_EQ(ReadFile(Base().string() + ".1.log"), std::string(100, 'x') + Line("a"));
  EXPECT_EQ(ReadFile(Base().string() + ".log"), kBom + Line("b"));
}

TEST_F(LogFileSinkTest, MissingArchivesAreSkippedAndTheOthersMoveUp) {
  WriteFile(Base().string() + ".3.log", "three\n");
  WriteFile(Base().string() + ".log", std::string(100, 'x'));
  // Numbers 1 and 2 do not exist and the gap is not closed: 3 becomes 4, the last number for five
  // files, and file 0 becomes 1.
  CLogFileSink sink(Base(), L"log", 10, 5);
  Log(sink, L"a");
  Log(sink, L"b");
  EXPECT_EQ(Names(), (std::set<std::string>{"log.log", "log.1.log", "log.4.log"}));
  EXPECT_EQ(ReadFile(Base().string() + ".4.log"), "three\n");
}

TEST_F(LogFileSinkTest, AFailedOpenWritesNothingAndNeverRotates) {
  CLogFileSink sink(dir.path() / "missing" / "log", L"log", 0, 3);
  for (int i = 0; i < 5; ++i) Log(sink, L"lost");
  EXPECT_TRUE(Names().empty());
}

// Refuses chosen renames and reports chosen lengths, on top of the real files.
class FaultyFiles : public CLogFileSystem {
 public:
  std::set<fs::path> lockedSources;
  std::int64_t extraLength = 0;
  int renames = 0;

  // The source is matched by its exact path, so a locked file can still be written to. A refusal
  // leaves the disk untouched.
  bool RenameNoReplace(const fs::path& from, const fs::path& to) override {
    ++renames;
    if (lockedSources.count(from)) return false;
    return CLogFileSystem::RenameNoReplace(from, to);
  }
  std::int64_t SeekToEnd(int fd) override { return CLogFileSystem::SeekToEnd(fd) + extraLength; }
};

TEST_F(LogFileSinkTest, AFileZeroThatCannotMoveCostsNoArchive) {
  // Declared before the sink, which keeps using this object: changes made between writes take
  // effect, so it must outlive the sink.
  FaultyFiles files;
  CLogFileSink sink(Base(), L"log", 0, 3, files);
  for (const wchar_t* text : {L"1", L"2", L"3"}) Log(sink, text);
  ASSERT_EQ(Names(), (std::set<std::string>{"log.log", "log.1.log", "log.2.log"}));
  files.lockedSources.insert(Base().string() + ".log");
  for (const wchar_t* text : {L"4", L"5", L"6", L"7"}) Log(sink, text);
  // Nothing deleted or shifted; file 0 keeps growing.
  EXPECT_EQ(ReadFile(Base().string() + ".2.log"), kBom + Line("1"));
  EXPECT_EQ(ReadFile(Base().string() + ".1.log"), kBom + Line("2"));
  EXPECT_EQ(ReadFile(Base().string() + ".log"),
            kBom + Line("3") + Line("4") + Line("5") + Line("6") + Line("7"));
  // Once it can move, the next rotation goes ahead.
  files.lockedSources.clear();
  // The move takes the whole grown file: "3" to "7" go to number 1, "2" goes to number 2, and "1"
  // is deleted now.
  Log(sink, L"8");
  EXPECT_EQ(ReadFile(Base().string() + ".2.log"), kBom + Line("2"));
  EXPECT_EQ(ReadFile(Base().string() + ".log"), kBom + Line("8"));
}

TEST_F(LogFileSinkTest, AnArchiveThatCannotMoveCostsAtMostOneDeletion) {
  FaultyFiles files;
  CLogFileSink sink(Base(), L"log", 0, 4, files);
  for (const wchar_t* text : {L"1", L"2", L"3", L"4"}) Log(sink, text);
  ASSERT_EQ(Names().size(), 4u);
  files.lockedSources.insert(Base().string() + ".1.log");  // holds "3"
  for (const wchar_t* text : {L"5", L"6", L"7", L"8"}) Log(sink, text);
  // "1" went with the first rotation; "2" moved up; "4" waits under the pending name.
  EXPECT_EQ(ReadFile(Base().string() + ".3.log"), kBom + Line("2"));
  EXPECT_FALSE(fs::exists(Base().string() + ".2.log"));
  EXPECT_EQ(ReadFile(Base().string() + ".1.log"), kBom + Line("3"));
  EXPECT_EQ(ReadFile(sink.PendingPath()), kBom + Line("4"));
  // The next write can move "3" to number 2, which frees number 1 for the waiting "4"; "2" stays
  // at number 3, so no archive is lost.
  files.lockedSources.clear();
  Log(sink, L"9");  // places the pending file
  EXPECT_FALSE(fs::exists(sink.PendingPath()));
  EXPECT_EQ(ReadFile(Base().string() + ".1.log"), kBom + Line("4"));
  EXPECT_EQ(ReadFile(Base().string() + ".2.log"), kBom + Line("3"));
  EXPECT_EQ(ReadFile(Base().string() + ".3.log"), kBom + Line("2"));
}

TEST_F(LogFileSinkTest, SizesBeyond4GiBStillRotate) {
  FaultyFiles files;
  files.extraLength = 5'000'000'000;  // 32-bit sizes would see about 705 MB
  CLogFileSink sink(Base(), L"log", 4'000'000'000, 2, files);
  Log(sink, L"a");
  // Reset so that the new file is counted at its true length. That the second write still rotates
  // shows the length was taken during the first.
  files.extraLength = 0;
  Log(sink, L"b");
  EXPECT_TRUE(fs::exists(Base().string() + ".1.log"));
  EXPECT_EQ(ReadFile(Base().string() + ".log"), kBom + Line("b"));
}

}  // namespace
