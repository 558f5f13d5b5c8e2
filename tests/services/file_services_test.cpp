/*
 * Checks the file notifier and the file reader that CHostServices makes, against a fake host that
 * records its calls as text: table offset, object number, arguments, and for a creation the
 * result. Tests take entries out of the table or lower its version to see which entry is used
 * instead, or what the caller is told. Notify and CompleteRead play the host's side, and the
 * callbacks store what they got together with the thread's log context. Object numbers start at #1
 * for each fake host.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "host/host_file_read.h"
#include "host/host_services.h"
#include "log/thread_log_context.h"
#include "support/fake_host_services.h"
#include "support/log_capture.h"

namespace {

using Calls = std::vector<std::string>;

// One notification as the callback saw it; the context is taken inside the callback, where the
// instance name should be set.
struct Change {
  int kind;
  std::filesystem::path path;
  std::string context;
};

class FileNotifierTest : public ::testing::Test {
 protected:
  // The change is stored before the throw for kind 99, so a throwing notification still counts in
  // changes. The result is null when the host offers no notifier or fails to create one.
  std::unique_ptr<CFileNotifier> Watch(bool recursive) {
    return services.CreateFileNotifier(std::filesystem::path("state"), recursive,
                                       [this](int kind, const std::filesystem::path& path) {
                                         changes.push_back({kind, path, ThreadLogContextText()});
                                         if (kind == 99) throw std::runtime_error("bad kind");
                                       });
  }

  // Declared before services, which is built from its table and handle; members are destroyed in
  // reverse, so the host also outlives the factory.
  FakeHostServices host;
  CHostServices services{host.Table(), host.Handle(), "inst"};
  std::vector<Change> changes;
  LogCapture log{LL_ERROR};
};

// The digit after the path is the flag. Resetting each watch at once puts its delete entry 0xb8
// directly behind its creation.
TEST_F(FileNotifierTest, NewerEntryCarriesTheRecursiveFlag) {
  Watch(false).reset();
  Watch(true).reset();
  EXPECT_EQ(host.Calls(), (Calls{"+0xc0 \"state\" 0 -> #1", "+0xb8 #1", "+0xc0 \"state\" 1 -> #2",
                                 "+0xb8 #2"}));
  EXPECT_TRUE(log.Texts().empty());
}

// Without 0xc0 the factory falls back to 0xb0, whose recorded call has no flag. A flat watch is
// still created there, and only that mismatch is logged, so the log is checked once between the
// two watches.
TEST_F(FileNotifierTest, OlderEntryAlwaysRecursesAndSaysSoForAFlatWatch) {
  host.Remove(0xc0);
  Watch(true).reset();
  EXPECT_TRUE(log.Texts().empty());
  Watch(false).reset();
  EXPECT_EQ(host.Calls(),
            (Calls{"+0xb0 \"state\" -> #1", "+0xb8 #1", "+0xb0 \"state\" -> #2", "+0xb8 #2"}));
  EXPECT_EQ(log.Texts(),
            (std::vector<std::string>{"Internal error, notify !recurse not supported with this host"}));
}

TEST_F(FileNotifierTest, HostWithoutNotifierGivesNoWatchAndNoCalls) {
  host.Remove(0xc0);
  host.Remove(0xb0);
  EXPECT_EQ(Watch(true), nullptr);
  host.Remove(0xb8);  // never needed without a create entry
  EXPECT_TRUE(host.Calls().empty());
}

// The null result leads neither to a delete call nor to a second try through 0xb0.
TEST_F(FileNotifierTest, FailedCreationDeletesNothing) {
  host.FailCreate(0xc0);
  EXPECT_EQ(Watch(true), nullptr);
  EXPECT_EQ(host.Calls(), (Calls{"+0xc0 \"state\" 1 -> null"}));
}

// The host gets 1 back for each notification, even when the callback throws; the exception ends up
// as one log line and the next notification still arrives. A null name becomes an empty path.
TEST_F(FileNotifierTest, ChangesArriveUnderTheInstanceNameAndSurviveAThrowingCallback) {
  std::unique_ptr<CFileNotifier> watch = Watch(true);
  // Spelled unit by unit with its own terminator, since a u"" literal could initialise the array
  // only if plugqrnl_wchar were char16_t.
  const plugqrnl_wchar name[] = {u's', u't', u'a', u't', u'e', u'.', u'j', u's', u'o', u'n', 0};
  EXPECT_EQ(host.Notify(1, name), 1);
  EXPECT_EQ(host.Notify(99, name), 1);
  EXPECT_EQ(host.Notify(3, nullptr), 1);
  ASSERT_EQ(changes.size(), 3u);
  EXPECT_EQ(changes[0].kind, 1);
  EXPECT_EQ(changes[0].path, std::filesystem::path("state.json"));
  EXPECT_EQ(changes[0].context, "inst");
  EXPECT_EQ(changes[2].kind, 3);
  EXPECT_TRUE(changes[2].path.empty());
  EXPECT_EQ(log.Texts(), (std::vector<std::string>{"fs_cb: unexpected exception: bad kind"}));
}

// U+00E4 takes one UTF-16 unit and U+1F600 a surrogate pair, so both lengths are covered. The
// empty callback does no harm here because nothing is notified.
TEST_F(FileNotifierTest, NonAsciiDirectoryReachesTheHostAsUtf16) {
  const std::filesystem::path dir(u8"st\u00e4te\U0001F600");
  services.CreateFileNotifier(dir, true, {}).reset();
  EXPECT_EQ(host.Calls().front(), "+0xc0 \"st\u00e4te\U0001F600\" 1 -> #1");
}

class FileReadTest : public ::testing::Test {
 protected:
  struct Result {
    bool ok;
    std::string data, message, context;
  };
  // Stores the result first and then throws if the message is "throw", so a test picks the failing
  // path through the text it completes with.
  FileReadCallback Collect() {
    return [this](bool ok, const std::string& data, const std::string& message) {
      results.push_back({ok, data, message, ThreadLogContextText()});
      if (message == "throw") throw std::runtime_error("read failed");
    };
  }

  FakeHostServices host;
  CHostServices services{host.Table(), host.Handle(), "inst"};
  std::vector<Result> results;
  LogCapture log{LL_ERROR};
};

TEST_F(FileReadTest, ReadCompletesOnceWithEveryByte) {
  std::unique_ptr<CHostFileRead> reader = services.CreateFileRead();
  reader->Read("a/b.json", Collect());
  ASSERT_EQ(host.PendingReads(), 1u);
  // The zero byte in the middle shows that the data is taken by its length of 3 and not up to a
  // terminator.
  host.CompleteRead(1, "x\0y", 3, "fine");
  // Reset before the calls are compared, so that the delete entry 0xd0 is in the list.
  reader.reset();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_TRUE(results[0].ok);
  EXPECT_EQ(results[0].data, std::string("x\0y", 3));
  EXPECT_EQ(results[0].message, "fine");
  EXPECT_EQ(results[0].context, "inst");
  EXPECT_EQ(host.Calls(), (Calls{"+0xc8 -> #1", "+0xd8 #1 \"a/b.json\"", "+0xd0 #1"}));
}

// Null pointers must not reach the std::string constructor, which does not accept them; the
// callback gets empty strings instead.
TEST_F(FileReadTest, NullDataAndTextGiveEmptyTexts) {
  std::unique_ptr<CHostFileRead> reader = services.CreateFileRead();
  reader->Read("f", Collect());
  host.CompleteRead(0, nullptr, 0, nullptr);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_FALSE(results[0].ok);
  EXPECT_EQ(results[0].data, "");
  EXPECT_EQ(results[0].message, "");
}

// The callback's record is freed also when it throws (the sanitizer builds see a leak).
TEST_F(FileReadTest, ThrowingCallbackIsLoggedAndItsRecordFreed) {
  std::unique_ptr<CHostFileRead> reader = services.CreateFileRead();
  reader->Read("f", Collect());
  // The exception must stop before it gets back into the host; it is logged under the name
  // fileread_cb.
  host.CompleteRead(1, "", 0, "throw");
  EXPECT_EQ(log.Texts(), (std::vector<std::string>{"fileread_cb: unexpected exception: read failed"}));
}

TEST_F(FileReadTest, HostWithoutReaderAnswersAtOnce) {
  // A missing create entry and a missing read entry must look the same to the caller.
  for (std::size_t missing : {std::size_t{0xc8}, std::size_t{0xd8}}) {
    // A new host for each pass, so that just one entry is missing at a time.
    FakeHostServices bare;
    bare.Remove(missing);
    CHostServices plain(bare.Table(), bare.Handle(), "inst");
    std::unique_ptr<CHostFileRead> reader = plain.CreateFileRead();
    results.clear();
    // No CompleteRead follows, so the answer has to come from Read itself, and still under the
    // instance name.
    reader->Read("f", Collect());
    ASSERT_EQ(results.size(), 1u) << missing;
    EXPECT_FALSE(results[0].ok);
    EXPECT_EQ(results[0].data, "");
    EXPECT_EQ(results[0].message, "unsupported host");
    EXPECT_EQ(results[0].context, "inst");
    EXPECT_EQ(bare.PendingReads(), 0u);
  }
}

// The two further reader operations, by the table's version and entries.
TEST(FileReadOptions, FollowTheVersionAndTheEntries) {
  struct Case {
    std::uint8_t version;
    std::vector<std::size_t> removed;
    Calls expected;
  };
  // 0x168 is used at version 7 but not at 6, even though the entry is there; 0xe0 is used at both.
  // Taking out the read entry 0xd8 also silences 0xe0 but leaves 0x168 alone. Without the create
  // entry 0xc8 there is no object, so neither is called.
  const std::vector<Case> cases = {
      {7, {}, {"+0xe0 #1 \"a\" \"b\"", "+0x168 #1 1"}},
      {6, {}, {"+0xe0 #1 \"a\" \"b\""}},
      {7, {0x168}, {"+0xe0 #1 \"a\" \"b\""}},
      {7, {0xd8}, {"+0x168 #1 1"}},
      {7, {0xe0}, {"+0x168 #1 1"}},
      {7, {0xc8}, {}},
  };
  for (const Case& c : cases) {
    FakeHostServices host(c.version);
    for (std::size_t offset : c.removed) host.Remove(offset);
    CHostServices services(host.Table(), host.Handle(), "inst");
    std::unique_ptr<CHostFileRead> reader = services.CreateFileRead();
    // Drops the creation, so the expected lists hold the two option calls alone.
    host.ClearCalls();
    reader->SetTexts("a", "b");
    reader->SetFlag(true);
    EXPECT_EQ(host.Calls(), c.expected) << int{c.version} << " without " << c.removed.size();
  }
}

// Without 0xd0 the reader is dropped with no host call, and the creation stays the only entry in
// the list.
TEST(FileReadOptions, DeleteEntryIsOptional) {
  FakeHostServices host;
  host.Remove(0xd0);
  CHostServices services(host.Table(), host.Handle(), "inst");
  services.CreateFileRead().reset();
  EXPECT_EQ(host.Calls(), (Calls{"+0xc8 -> #1"}));
}

}  // namespace
