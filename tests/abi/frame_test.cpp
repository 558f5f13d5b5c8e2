// The callback frame and the library globals, driven in this process (the plug-in's
// code is linked into the test executable too), where the thread's log context and the
// logger can be watched directly.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "log/thread_log_context.h"
#include "plugin/callback_frame.h"
#include "plugin/heap_block_list.h"
#include "plugin/library_globals.h"
#include "plugin/metadata_infos.h"
#include "plugin/plugin_callbacks.h"
#include "plugin/plugin_text.h"
#include "support/log_capture.h"

namespace {

// Gives each test a live instance whose log header "[me] " differs from the context "caller "
// already set on the thread, so a recorded text shows which of the two was in force. The
// constructor raises the library's count by one, and the destructor undoes the steps in reverse
// order.
class FrameTest : public ::testing::Test {
 protected:
  FrameTest() {
    plugqrnl_StaticInit();
    SetThreadLogContext("caller ");
    parameters = plugqrnl_NewParameters();
    plugqrnl_SetParameter(parameters, "LOG_HEADER", "[me] ");
    instance = plugqrnl_CreateInstance3(nullptr, "", "me", "", "", nullptr, parameters, 256);
    // Drops whatever the set-up wrote, because some tests expect an exact number of lines.
    log.Clear();
  }
  ~FrameTest() override {
    plugqrnl_DeleteInstance(instance);
    plugqrnl_FreeParameters(parameters);
    plugqrnl_StaticExit();
    // The context belongs to the thread and outlives the fixture; without the reset the next test
    // on this thread would start with "caller ".
    SetThreadLogContext("");
  }

  // As a member it exists before the constructor's body and until after the destructor's, so it
  // spans the instance's whole life.
  LogCapture log;
  CPluginParameters* parameters;
  PluginInstance* instance;
};

TEST_F(FrameTest, TheGuardSwitchesToTheInstanceAndBack) {
  std::string inside;
  InstanceFrame("Probe", instance, 0, kNullMessage, [&](PluginInstance&) {
    inside = ThreadLogContextText();
    return 0;
  });
  EXPECT_EQ(inside, "[me] ");
  EXPECT_STREQ(ThreadLogContextText(), "caller ");

  // Already carrying the header (a nested call): the context is left as it is.
  SetThreadLogContext("[me] ");
  // The body's own change is the probe: a frame that had saved "[me] " on entry would put it back
  // on return, so the surviving text shows that nothing was restored.
  InstanceFrame("Probe", instance, 0, kNullMessage, [](PluginInstance&) {
    SetThreadLogContext("changed by the body");
    return 0;
  });
  EXPECT_STREQ(ThreadLogContextText(), "changed by the body");
}

TEST_F(FrameTest, ExceptionLinesAreWrittenAfterTheContextIsRestored) {
  // The -1 passed to the frame is its result when the body throws. The line begins with "caller ",
  // not "[me] ", which shows that the guard had already unwound when it was written.
  EXPECT_EQ(InstanceFrame("Probe", instance, -1, kNullMessage,
                          [](PluginInstance&) -> int { throw std::runtime_error("went wrong"); }),
            -1);
  // An int is no std::exception and has no what() text, hence the "unknown" wording.
  EXPECT_EQ(CatchFrame("Other", 7, []() -> int { throw 42; }), 7);
  const std::vector<LogLine> lines = log.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, "caller Probe: unexpected exception: went wrong");
  EXPECT_EQ(lines[1].text, "caller Other: unexpected unknown exception");
  EXPECT_EQ(lines[0].level, LL_ERROR);
  EXPECT_STREQ(ThreadLogContextText(), "caller ");
  // At LL_FATAL the LL_ERROR line is held back, yet the exception is still caught and 3 returned;
  // the count stays at the two earlier lines.
  log.SetLevel(LL_FATAL);
  EXPECT_EQ(CatchFrame("Quiet", 3, []() -> int { throw 1; }), 3);
  EXPECT_EQ(log.Lines().size(), 2u);
}

TEST_F(FrameTest, HooksLeaveTheContextAsItWas) {
  plugqrnl_SetupInstanceHook1(instance);
  EXPECT_EQ(plugqrnl_ExtraInstanceHook(instance), 0);
  EXPECT_STREQ(ThreadLogContextText(), "caller ");
  EXPECT_TRUE(log.Lines().empty());
}

TEST_F(FrameTest, MetadataReachesTheStoreUnderItsShortName) {
  CMpxProcessing& processing = instance->processing;
  // The store drops the part before the dot: "quality.bitrate" is kept as "bitrate". A null value
  // removes the entry, so the lookup gives nullopt and not an empty text.
  plugqrnl_SetMetadata(instance, "quality.bitrate", "448");
  EXPECT_EQ(processing.GetMetadataValue("bitrate"), "448");
  plugqrnl_SetMetadata(instance, "quality.bitrate", "500");
  plugqrnl_SetMetadata(instance, "quality.bitrate", nullptr);
  EXPECT_EQ(processing.GetMetadataValue("bitrate"), std::nullopt);
  plugqrnl_SetMetadata(instance, "bitrate", "1");
  plugqrnl_SetMetadata(instance, "bitrate", nullptr);
  EXPECT_EQ(processing.GetMetadataValue("bitrate"), std::nullopt);

  // "x.a" occurs twice and the first value is the one kept. The pair with a null name ends the
  // array.
  const PluginMetadataPair pairs[] = {{"x.a", "first"}, {"x.a", "second"}, {"b", "2"}, {nullptr, nullptr}};
  plugqrnl_SetMetadataMulti(instance, pairs);
  EXPECT_EQ(processing.GetMetadataValue("a"), "first");
  EXPECT_EQ(processing.GetMetadataValue("b"), "2");
  // A null name ends the list even when its value is set, so "c" behind it is never reached.
  const PluginMetadataPair none[] = {{nullptr, "v"}, {"c", "3"}};
  plugqrnl_SetMetadataMulti(instance, none);
  EXPECT_EQ(processing.GetMetadataValue("c"), std::nullopt);
}

TEST_F(FrameTest, AFailedInitialisationIsNeverReportedAsASuccess) {
  plugqrnl_StaticExit();  // the fixture's count: the next call initialises again
  LibraryInitialisation original = SetLibraryInitialisationForTesting([]() -> bool {
    throw std::runtime_error("no library");
  });
  EXPECT_EQ(plugqrnl_StaticInit(), 0);
  EXPECT_TRUE(log.Contains("StaticInit: unexpected exception: no library"));
  EXPECT_EQ(plugqrnl_StaticInit(), 0);  // the count is above 1: the cached result
  // Two exits for the two calls above, failed or not: the count must be back at 0, or the next
  // StaticInit would return the cached result without running the new function.
  plugqrnl_StaticExit();
  plugqrnl_StaticExit();
  SetLibraryInitialisationForTesting([] { return false; });
  EXPECT_EQ(plugqrnl_StaticInit(), 0);
  EXPECT_TRUE(log.Contains("Error creating the process instance, aborting"));
  plugqrnl_StaticExit();
  // Put back before the last StaticInit, which then runs the real initialisation and leaves the
  // count at 1 for the destructor's StaticExit.
  SetLibraryInitialisationForTesting(original);
  EXPECT_EQ(plugqrnl_StaticInit(), 1);  // the fixture's count again
}

TEST(DelayConversion, RoundsUpToFramesAt192k) {
  // The result is delay * 192000 / rate, rounded up: 7 at 44100 gives 30.48 and so 31, and 9 at
  // 384000 gives 4.5 and so 5, while 10 at 384000 is exactly 5.
  const struct {
    std::int32_t delay, rate, frames;
  } cases[] = {{10, 48000, 40}, {7, 44100, 31}, {10, 384000, 5}, {9, 384000, 5},
               {25, 192000, 25}, {0, 1, 0}, {1, 1, 192000}};
  for (const auto& c : cases)
    EXPECT_EQ(DelayFramesAt192k(c.delay, c.rate), c.frames) << c.delay << "@" << c.rate;
}

}  // namespace

namespace {

TEST(MetadataInfoArray, SecondTextFirstThenANullPointer) {
  EXPECT_EQ(MetadataInfoArray({}), nullptr);
  char** array = MetadataInfoArray({{"A1", "B1"}, {"A2", "B2"}});
  ASSERT_NE(array, nullptr);
  const char* expected[] = {"B1", "A1", "B2", "A2"};
  for (int i = 0; i < 4; ++i) EXPECT_STREQ(array[i], expected[i]);
  // Two pairs fill indexes 0 to 3, so the null pointer that ends the array is at 4.
  EXPECT_EQ(array[4], nullptr);
  FreeMetadataInfoArray(array);
  FreeMetadataInfoArray(nullptr);
}

// The throw stands for an allocation that fails after two texts were made; only the unwinding of
// the list can free them.
TEST(HeapBlockList, AFailurePartWayFreesWhatWasMade) {
  // The leak checker of the sanitizer build sees any block left behind.
  EXPECT_THROW(
      {
        HeapBlockList<char> texts;
        texts.Add(HeapText("made"));
        texts.Add(HeapText("also made"));
        throw std::bad_alloc();
      },
      std::bad_alloc);
}

}  // namespace
