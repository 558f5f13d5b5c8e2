#include "encoder/encoder_instance.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "encoder_standin/standin_test_api.h"
#include "log/logger.h"
#include "log/thread_log_context.h"
#include "support/log_capture.h"
#include "support/standin_library.h"
#include "text/utf8.h"

namespace {

using Journal = std::vector<std::string>;

// Takes the place of the asynchronous logger's sinks for its life.
class AsyncSinkReplacement : public ILogSink {
 public:
  AsyncSinkReplacement() : previous_(CAsyncLogger::Instance()->GetSinks()) {
    CAsyncLogger::Instance()->SetSinks({this});
  }
  ~AsyncSinkReplacement() override {
    if (previous_.size() == 1)
      CAsyncLogger::Instance()->SetSinks({previous_[0]});
    else
      CAsyncLogger::Instance()->SetSinks({});
  }

 private:
  std::vector<ILogSink*> previous_;
};

// Records what reaches the asynchronous logger together with the writing thread's
// log context (the ring drops the context before the host sees the line).
class AsyncContextRecorder : public AsyncSinkReplacement {
 public:
  // The context is read inside Write because it belongs to the calling thread and may be gone once
  // the call returns. Lines can also come from another thread, hence the lock.
  void Write(const CLogRecord& record) override {
    std::lock_guard lock(mutex_);
    lines_.push_back(
        {record.GetLevel(), ThreadLogContextText(), WideToMultiByte(record.GetMessage(), 65001)});
  }
  struct Line {
    LogLevel level;
    std::string context;
    std::string text;
  };
  // Returns a copy, so the caller can inspect it without holding the lock while further lines
  // arrive.
  std::vector<Line> Lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  std::mutex mutex_;
  std::vector<Line> lines_;
};

// An asynchronous logger whose writing fails: the first `failures` records throw, the
// ones after them are recorded.
class FailingAsyncSink : public AsyncContextRecorder {
 public:
  explicit FailingAsyncSink(int failures) : failures_(failures) {}
  // Throws before reaching the recorder, so a failed record never shows in Lines(). With a count
  // of 1, the first record is lost and the second is kept.
  void Write(const CLogRecord& record) override {
    if (failures_ > 0) {
      --failures_;
      throw std::runtime_error("sink failed");
    }
    AsyncContextRecorder::Write(record);
  }

 private:
  int failures_;
};

class EncoderInstance : public testing::Test {
 protected:
  void SetUp() override {
    library_ = &LoadedStandinLibrary();
    qrnlTestReset();
  }
  void TearDown() override { qrnlTestReset(); }
  CEncoderLibrary* library_ = nullptr;
};

TEST_F(EncoderInstance, LifecycleCallsTheLibraryInOrder) {
  {
    // The inner scope ends the instance before the journal is read, so the calls made by its
    // destructor are compared as well.
    CEncoderInstance encoder(library_);
    EXPECT_EQ(encoder.GetHandle(), nullptr);
    ASSERT_TRUE(encoder.Create());
    EXPECT_NE(encoder.GetHandle(), nullptr);
    encoder.Initialize();
    EXPECT_EQ(qrnlTestLiveInstances(), 1);
  }
  EXPECT_EQ(qrnlTestLiveInstances(), 0);
  EXPECT_EQ(StandinJournal(),
            (Journal{"CreateInstance() -> #1", "SetLoggerCallback(#1, set)", "Initialize(#1)",
                     "ClearDestinations(#1)", "DeleteInstance(#1)"}));
}

TEST_F(EncoderInstance, SecondCreateDeletesTheFirstLibraryInstance) {
  CEncoderInstance encoder(library_);
  ASSERT_TRUE(encoder.Create());
  // The old library instance is deleted before the new one is created, so two never exist at once.
  // The numbering goes on, which makes the second one #2.
  ASSERT_TRUE(encoder.Create());
  EXPECT_EQ(qrnlTestLiveInstances(), 1);
  EXPECT_EQ(StandinJournal(),
            (Journal{"CreateInstance() -> #1", "SetLoggerCallback(#1, set)", "DeleteInstance(#1)",
                     "CreateInstance() -> #2", "SetLoggerCallback(#2, set)"}));
}

TEST_F(EncoderInstance, FailedCreateLeavesNoHandleAndDestructionCallsNothing) {
  LogCapture log;
  qrnlTestSetFailures(QRNL_TEST_FAIL_CREATE);
  {
    CEncoderInstance encoder(library_);
    EXPECT_FALSE(encoder.Create());
    EXPECT_EQ(encoder.GetHandle(), nullptr);
    // Without a handle this only logs a warning. The journal checked after the scope shows that
    // neither this call nor the destructor reached the library.
    encoder.Initialize();
  }
  EXPECT_EQ(StandinJournal(), (Journal{"CreateInstance() -> null"}));
  EXPECT_EQ(log.Texts(),
            (std::vector<std::string>{"Failed to Create instance (library call)",
                                      "QRNL Initialize called without a valid instance"}));
  EXPECT_EQ(log.Count(LL_WARN), 2u);
}

TEST_F(EncoderInstance, CreateWithSrbsRegistersTheLogCallback) {
  CEncoderInstance encoder(library_);
  EXPECT_TRUE(encoder.CreateWithSRBS(48, 16));
  EXPECT_EQ(StandinJournal(),
            (Journal{"CreateInstanceWithSRBS(48, 16) -> #1", "SetLoggerCallback(#1, set)"}));
  // The failure hits an object that already holds an instance; the null handle afterwards shows
  // that the earlier one is not kept as a fallback.
  qrnlTestSetFailures(QRNL_TEST_FAIL_CREATE);
  EXPECT_FALSE(encoder.CreateWithSRBS(48, 16));
  EXPECT_EQ(encoder.GetHandle(), nullptr);
}

TEST_F(EncoderInstance, ListsInterfacesAndReloadsOnlyWhenAsked) {
  CEncoderInstance encoder(library_);
  ASSERT_TRUE(encoder.Create());
  qrnlTestClearJournal();
  EXPECT_EQ(encoder.ListNetworkInterfaces(false), (Journal{"lo", "eth0"}));
  EXPECT_EQ(StandinJournal(), (Journal{"GetNetworkInterfaceCount(#1) -> 2",
                                       "GetNetworkInterfaceName(#1, 0) -> \"lo\"",
                                       "GetNetworkInterfaceName(#1, 1) -> \"eth0\""}));

  qrnlTestSetInterfaces("wlan0\nLAN 2");
  EXPECT_EQ(encoder.ListNetworkInterfaces(false), (Journal{"lo", "eth0"}));  // not re-scanned
  qrnlTestClearJournal();
  EXPECT_EQ(encoder.ListNetworkInterfaces(true), (Journal{"wlan0", "LAN 2"}));
  // The reload has to be the first call, because a count taken before it would describe the old
  // list.
  EXPECT_EQ(StandinJournal().front(), "ReloadNetworkInterfaces(#1)");

  qrnlTestSetInterfaces("");
  EXPECT_TRUE(encoder.ListNetworkInterfaces(true).empty());
}

TEST_F(EncoderInstance, NegativeCountAndNullNamesAreHandledSafely) {
  CEncoderInstance encoder(library_);
  ASSERT_TRUE(encoder.Create());
  // A count below zero is treated as an empty list, so it never becomes a huge loop bound or
  // allocation size.
  qrnlTestSetFailures(QRNL_TEST_NEGATIVE_IFACES);
  EXPECT_TRUE(encoder.ListNetworkInterfaces(false).empty());
  // This replaces the previous failure, so the count is 2 again. Null names become empty strings
  // instead of being skipped, which keeps list positions equal to library indexes.
  qrnlTestSetFailures(QRNL_TEST_NULL_IFACE_NAME);
  EXPECT_EQ(encoder.ListNetworkInterfaces(false), (Journal{"", ""}));
}

struct LogCase {
  int type;
  const char* text;
  std::optional<LogLevel> level;  // none: nothing written
  const char* message;
};

TEST_F(EncoderInstance, LibraryLogLinesMapToLevelsUnderTheInstanceContext) {
  // One trailing newline is removed and no more: \"two feeds\\n\\n\" keeps its first, and
  // \"crlf\\r\\n\" keeps the carriage return. Null text is logged as empty text. Types without a
  // level of their own, 7 and -1 here, are logged as errors with the number in the prefix, so an
  // unknown kind of line is not lost.
  const LogCase cases[] = {
      {0, "ignored", std::nullopt, nullptr},
      {1, "verbose\n", LL_VERB5, "QRNL Log: verbose"},
      {2, "detail", LL_VERB3, "QRNL Log: detail"},
      {3, "two feeds\n\n", LL_WARN, "QRNL Log: two feeds\n"},
      {4, "crlf\r\n", LL_ERROR, "QRNL Log: crlf\r"},
      {1, nullptr, LL_VERB5, "QRNL Log: "},
      {4, "", LL_ERROR, "QRNL Log: "},
      {7, "odd", LL_ERROR, "QRNL Log(7): odd"},
      {-1, "negative", LL_ERROR, "QRNL Log(-1): negative"},
  };
  LogCapture log;
  CEncoderInstance encoder(library_);
  // The name ends in a space because it is put directly in front of the message, as the fatal line
  // below shows.
  encoder.SetName("enc-A ");
  // Differs from the instance name, so the checks can tell the context used for the line from the
  // one restored afterwards.
  SetThreadLogContext("caller ");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    // A new recorder for each case holds only that case's lines. The callback runs on this thread,
    // so nothing has to be waited for.
    AsyncContextRecorder recorder;
    encoder.OnLibraryLog(c.type, c.text);
    const auto lines = recorder.Lines();
    EXPECT_STREQ(ThreadLogContextText(), "caller ");  // restored
    if (!c.level) {
      EXPECT_TRUE(lines.empty());
      continue;
    }
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, *c.level);
    EXPECT_EQ(lines[0].context, "enc-A ");
    EXPECT_EQ(lines[0].text, c.message);
  }

  // FATAL goes straight to the main logger, so the host sees the instance's context.
  log.Clear();
  // The expected text starts with the instance name, so the context must still be set when the
  // main logger takes the line.
  encoder.OnLibraryLog(5, "fatal\n");
  const auto lines = log.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, LL_FATAL);
  EXPECT_EQ(lines[0].text, "enc-A QRNL Log: fatal");
  EXPECT_STREQ(ThreadLogContextText(), "caller ");
  // The context belongs to the thread and outlives the test, so it is cleared for the tests that
  // run on this thread next.
  SetThreadLogContext("");
}

TEST_F(EncoderInstance, LogContextIsLeftAloneWhenEmptyOrAlreadySet) {
  LogCapture log;
  CEncoderInstance encoder(library_);
  SetThreadLogContext("outer ");
  {
    AsyncContextRecorder recorder;
    encoder.OnLibraryLog(3, "no name");  // empty name: the caller's context stays
    ASSERT_EQ(recorder.Lines().size(), 1u);
    EXPECT_EQ(recorder.Lines()[0].context, "outer ");
  }
  // With a name equal to the current context there is nothing to switch, and the context must
  // still be there after the call instead of being cleared.
  encoder.SetName("outer ");
  encoder.OnLibraryLog(3, "same name");
  EXPECT_STREQ(ThreadLogContextText(), "outer ");
  SetThreadLogContext("");
}

TEST_F(EncoderInstance, LinesFromTheLibrarysThreadReachTheLog) {
  LogCapture log;
  CEncoderInstance encoder(library_);
  encoder.SetName("enc-B ");
  ASSERT_TRUE(encoder.Create());
  // A fatal line bypasses the asynchronous logger, so flushing the library's own queue is enough
  // before looking at the log.
  qrnlTestEmitLog(encoder.GetHandle(), 5, "from the library thread\n");
  qrnlTestFlushLog(encoder.GetHandle());
  EXPECT_TRUE(log.Contains("enc-B QRNL Log: from the library thread"));
}

TEST_F(EncoderInstance, RdsHandlerReceivesTheLibrarysEvents) {
  CEncoderInstance encoder(library_);
  ASSERT_TRUE(encoder.Create());
  std::vector<int> values;
  // The handler captures values by reference, and values ends before encoder does. Installing the
  // empty handler further down also drops that reference in time.
  EXPECT_TRUE(encoder.SetRdsHandler([&](std::uint8_t v, void* a, void* b) {
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
    values.push_back(v);
  }));
  EXPECT_EQ(qrnlTestEmitRds(encoder.GetHandle(), 42), 1);
  EXPECT_EQ(values, std::vector<int>{42});

  // An empty handler must not throw into the library.
  EXPECT_TRUE(encoder.SetRdsHandler({}));
  // With no function to call, the event is still answered with 1, as it was when a handler ran.
  EXPECT_EQ(qrnlTestEmitRds(encoder.GetHandle(), 7), 1);
}

// Whatever fails inside a callback, the logging of that failure included, stays on
// this side of the library.
TEST_F(EncoderInstance, CallbacksLetNothingBackIntoTheLibrary) {
  LogCapture log;  // admits every level
  CEncoderInstance encoder(library_);
  ASSERT_TRUE(encoder.Create());
  {
    // The budget of one failure is used up by the library's line. The callback catches the
    // exception and logs a report, which is the second record and the only one kept.
    FailingAsyncSink sink(1);  // the library's line fails; the report of it arrives
    encoderlog_cb(1, "lost", &encoder);
    const auto lines = sink.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, LL_ERROR);
    EXPECT_EQ(lines[0].text, "encoderlog_cb: unexpected exception: sink failed");
  }

  // One branch throws a standard exception and the other a plain int. The first report can quote
  // the exception's text; the second has none to quote, so both catch paths are covered.
  ASSERT_TRUE(encoder.SetRdsHandler([](std::uint8_t value, void*, void*) {
    if (value == 1) throw std::runtime_error("handler failed");
    throw 42;
  }));
  {
    // With no failures to spend, this sink is a plain recorder for the two reports.
    FailingAsyncSink sink(0);
    EXPECT_EQ(qrnlTestEmitRds(encoder.GetHandle(), 1), 1);
    EXPECT_EQ(qrnlTestEmitRds(encoder.GetHandle(), 2), 1);
    const auto lines = sink.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "encoderrds_cb: unexpected exception: handler failed");
    EXPECT_EQ(lines[1].text, "encoderrds_cb: unexpected unknown exception");
  }
  {
    // 1000 is far more than the records written here, so each report fails too. That second
    // exception must also be swallowed, and the empty list confirms that nothing got through.
    FailingAsyncSink sink(1000);  // reporting the failure fails as well
    EXPECT_NO_THROW(encoderlog_cb(4, "lost", &encoder));
    EXPECT_EQ(qrnlTestEmitRds(encoder.GetHandle(), 1), 1);
    EXPECT_TRUE(sink.Lines().empty());
  }
}

TEST_F(EncoderInstance, LevelGettersAskTheLibrary) {
  CEncoderInstance encoder(library_);
  ASSERT_TRUE(encoder.Create());
  const float chunk[4] = {0.25f, -0.5f, 0.125f, 0.0f};
  library_->qrnlEncoderFeedMpx(encoder.GetHandle(), chunk, 4);
  // The peak is the largest magnitude, so -0.5 reads as 0.5. Reading it resets it, which is why
  // the second call returns 0. All samples are exact in binary, so comparing with equality is
  // sound.
  EXPECT_EQ(encoder.GetResetMpxPeakLevel(), 0.5f);
  EXPECT_EQ(encoder.GetResetMpxPeakLevel(), 0.0f);
  EXPECT_EQ(encoder.GetLatestPilotLevel(), 0.0f);
  EXPECT_EQ(encoder.GetLatestRdsLevel(), 0.0f);
}

TEST(EncoderInstanceVariants, WorksWithoutTheOptionalFunctions) {
  // Declared before the encoder so that it is destroyed after it; the encoder's destructor still
  // calls functions of this library.
  CEncoderLibrary no_logger;
  ASSERT_TRUE(no_logger.Load(PlatformLibraryFileName("QuarnelEncoderNoLogger")));
  CEncoderInstance encoder(&no_logger);
  EXPECT_TRUE(encoder.Create());
  // With the optional functions absent, the setter and the SRBS creation report false and the
  // level reads 0, while plain creation still works.
  EXPECT_FALSE(encoder.SetRdsHandler([](std::uint8_t, void*, void*) {}));
  EXPECT_EQ(encoder.GetResetMpxPeakLevel(), 0.0f);
  EXPECT_FALSE(encoder.CreateWithSRBS(1, 2));

  // The variant's own journal shows that no log callback was registered.
  auto get = reinterpret_cast<decltype(&qrnlTestGetJournal)>(
      PlatformGetExport(no_logger.module, "qrnlTestGetJournal"));
  // This variant is a separate module with its own journal, so the reader has to be looked up in
  // it; StandinJournal() would show the other library's calls.
  ASSERT_NE(get, nullptr);
  const std::string text = StandinJournalText(get);
  EXPECT_EQ(text.find("SetLoggerCallback"), std::string::npos) << text;
  // Proves that the journal has content. On empty text, the check above for a missing callback
  // would pass without showing anything.
  EXPECT_NE(text.find("CreateInstance() -> #"), std::string::npos) << text;
}

TEST(EncoderInstanceConcurrent, FeedRunsBesideControlCallsAndTheLoggerStopsOnDelete) {
  LogCapture log;
  CEncoderLibrary& library = LoadedStandinLibrary();
  std::atomic<bool> stop{false};
  for (int round = 0; round < 3; ++round) {
    auto encoder = std::make_shared<CEncoderInstance>(&library);
    encoder->SetName("enc-C ");
    // Asserted before the audio thread starts, so leaving the test here cannot abandon a running
    // thread.
    ASSERT_TRUE(encoder->Create());
    encoder->Initialize();
    stop = false;
    // The thread captures by reference and shares no ownership of the encoder, so it must be
    // joined before the pointer is reset.
    std::thread audio([&] {
      float chunk[256] = {};
      while (!stop) library.qrnlEncoderFeedMpx(encoder->GetHandle(), chunk, 256);
    });
    for (int i = 0; i < 50; ++i) {
      const int id =
          library.qrnlEncoderAddDestination(encoder->GetHandle(), "127.0.0.1", "9", 8, "", 1);
      library.qrnlEncoderSetDestinationQoSEnabled(encoder->GetHandle(), id, false);
      // Reloads on 5 of the 50 passes (0, 10, 20, 30 and 40), so re-scanning the interfaces also
      // overlaps with the feed.
      encoder->ListNetworkInterfaces(i % 10 == 0);
      qrnlTestEmitLog(encoder->GetHandle(), 2, "line");
      library.qrnlEncoderRemoveDestination(encoder->GetHandle(), id);
    }
    stop = true;
    // Joining first guarantees that no feed call still uses the handle when the instance is
    // deleted.
    audio.join();
    encoder.reset();  // delivers what was queued, then joins the library's logger thread
  }
  EXPECT_EQ(qrnlTestLiveInstances(), 0);
  // 3 rounds of 50 lines make 150, so a line lost or doubled while an instance shuts down changes
  // the count.
  EXPECT_EQ(log.CountContaining("QRNL Log: line"), 150u);
}

}  // namespace
